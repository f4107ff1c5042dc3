// Reading the drawing trace back in tests.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/desktop.h"
#include "scene/spider_app.h"

// Records the trace for as long as it lives.
class TraceCapture {
public:
    TraceCapture() { port::SetTrace(&stream_); }
    ~TraceCapture() { port::SetTrace(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(stream_.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> Calls(const std::string& call) const;
    void Clear() { stream_.str(""); }

private:
    std::ostringstream stream_;
};

// Lines whose first word is `call`.
inline std::vector<std::string> CallsIn(const std::vector<std::string>& lines, const std::string& call)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.compare(0, call.size() + 1, call + " ") == 0 || line == call) {
            found.push_back(line);
        }
    }
    return found;
}

inline std::vector<std::string> TraceCapture::Calls(const std::string& call) const
{
    return CallsIn(Lines(), call);
}

// The numbers of a trace line after its first word, in order; words that are
// not numbers (brush kinds) are skipped.
inline std::vector<float> Numbers(const std::string& line)
{
    std::vector<float> numbers;
    std::istringstream in(line);
    std::string word;
    in >> word;
    while (in >> word) {
        char* end = nullptr;
        const float value = std::strtof(word.c_str(), &end);
        if (end && *end == '\0' && end != word.c_str()) {
            numbers.push_back(value);
        }
    }
    return numbers;
}

// The calls one drawing function makes in a pass of its own, without the
// pass's BeginDraw and EndDraw lines.
inline std::vector<std::string> TraceOf(SpiderApp& app, void (*draw)(SpiderApp&))
{
    TraceCapture trace;
    app.renderTarget->BeginDraw();
    draw(app);
    app.renderTarget->EndDraw(nullptr, nullptr);
    const std::vector<std::string> lines = trace.Lines();
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

struct Rgb {
    float r, g, b;
};

// The trailing r g b a of a call drawn with the solid brush.
inline void ExpectColour(const std::string& line, Rgb rgb, float alpha, float tolerance = 1e-6f)
{
    const std::vector<float> n = Numbers(line);
    ASSERT_GE(n.size(), 4u) << line;
    EXPECT_EQ(n[n.size() - 4], rgb.r) << line;
    EXPECT_EQ(n[n.size() - 3], rgb.g) << line;
    EXPECT_EQ(n[n.size() - 2], rgb.b) << line;
    EXPECT_NEAR(n[n.size() - 1], alpha, tolerance) << line;
}
