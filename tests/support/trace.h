// Reading the drawing trace back in tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "port/desktop.h"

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
    // Lines whose first word is `call`.
    std::vector<std::string> Calls(const std::string& call) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines()) {
            if (line.compare(0, call.size() + 1, call + " ") == 0 || line == call) {
                found.push_back(line);
            }
        }
        return found;
    }
    void Clear() { stream_.str(""); }

private:
    std::ostringstream stream_;
};
