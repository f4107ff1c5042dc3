// zuvo-icon: writes zuvo's application icon at seven sizes, each a 32-bit
// PNG image, either as one .ico file or as PNG files in the freedesktop
// hicolor layout, or one PNG at any size. The .ico is committed as
// res/zuvo.ico, so a Windows build needs nothing but its compiler; the Linux
// install takes the PNG files; the tests compare the panel icon with one.
//
// Usage: zuvo-icon OUT.ico
//        zuvo-icon --png-dir DIR      writes DIR/NxN/apps/zuvo.png
//        zuvo-icon --png SIZE OUT.png (SIZE from 1 to 1024)
#include "icon_art.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kLargestSize = 1024;
constexpr char kUsage[] = "usage: zuvo-icon OUT.ico | zuvo-icon --png-dir DIR | zuvo-icon --png SIZE OUT.png";

enum class Output { Ico, PngDir, Png };

// What the command line asks for; `error` says what is wrong with it.
struct Request {
    Output output = Output::Ico;
    std::string path;
    std::string error;
    int size = 0;  // of the one PNG
};

Request Refused(std::string error) { return {Output::Ico, {}, std::move(error)}; }

// SIZE OUT.png after --png.
Request ParsePng(int argc, char** argv)
{
    if (argc < 4) return Refused("--png needs a size and a file");
    if (argc > 4) return Refused(std::string("unexpected argument ") + argv[4]);
    const std::string size = argv[2];
    char* end = nullptr;
    const long value = std::strtol(size.c_str(), &end, 10);
    if (size.empty() || *end != '\0' || value < 1 || value > kLargestSize)
        return Refused("--png size must be a whole number from 1 to " + std::to_string(kLargestSize) + ", not '" +
                       size + "'");
    if (argv[3][0] == '\0') return Refused("empty output file name");
    return {Output::Png, argv[3], {}, static_cast<int>(value)};
}

Request ParseArguments(int argc, char** argv)
{
    if (argc < 2) return Refused("no output given");
    const std::string first = argv[1];
    if (first == "--png-dir") {
        if (argc < 3 || argv[2][0] == '\0' || argv[2][0] == '-')
            return Refused("--png-dir needs a directory");
        if (argc > 3) return Refused(std::string("unexpected argument ") + argv[3]);
        return {Output::PngDir, argv[2], {}};
    }
    if (first == "--png") return ParsePng(argc, argv);
    if (first.empty()) return Refused("empty output file name");
    if (first[0] == '-') return Refused("unknown option " + first);
    if (argc > 2) return Refused(std::string("unexpected argument ") + argv[2]);
    return {Output::Ico, first, {}};
}

// Renders every size into `pngs`. Returns an error message, empty on success.
std::string RenderAll(std::vector<std::vector<unsigned char>>& pngs)
{
    for (int size : kSizes) {
        pngs.push_back(zuvo_icon::RenderPng(size));
        if (pngs.back().empty()) return "cannot render the " + std::to_string(size) + " px image";
    }
    return {};
}

void PutU8(std::vector<unsigned char>& out, unsigned value) { out.push_back(value & 0xFF); }

void PutU16(std::vector<unsigned char>& out, unsigned value)
{
    PutU8(out, value);
    PutU8(out, value >> 8);
}

void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// ICONDIR, then one 16-byte ICONDIRENTRY per image, then the PNG payloads.
std::vector<unsigned char> BuildIco(const std::vector<std::vector<unsigned char>>& pngs)
{
    constexpr uint32_t kHeaderSize = 6;
    constexpr uint32_t kEntrySize = 16;
    std::vector<unsigned char> ico;
    PutU16(ico, 0);  // reserved
    PutU16(ico, 1);  // type: icon
    PutU16(ico, static_cast<unsigned>(pngs.size()));
    uint32_t offset = kHeaderSize + kEntrySize * static_cast<uint32_t>(pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        const int size = kSizes[i];
        PutU8(ico, size >= 256 ? 0 : size);  // width; 0 means 256
        PutU8(ico, size >= 256 ? 0 : size);  // height
        PutU8(ico, 0);                        // no palette
        PutU8(ico, 0);                        // reserved
        PutU16(ico, 1);                       // colour planes
        PutU16(ico, 32);                      // bits per pixel
        PutU32(ico, static_cast<uint32_t>(pngs[i].size()));
        PutU32(ico, offset);
        offset += static_cast<uint32_t>(pngs[i].size());
    }
    for (const auto& png : pngs) ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

// Writes to a temporary file beside `path` and renames it into place, so a
// failure never leaves a half-written icon behind. Returns an error message,
// empty on success.
std::string WriteAtomically(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot create a file beside " + path + ": " + std::strerror(errno);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        return "cannot write " + temp + ": " + std::strerror(err);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        unlink(temp.c_str());
        return "cannot write " + path;
    }
    // mkstemp creates the file for its owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return "cannot rename " + temp + " to " + path + ": " + std::strerror(err);
    }
    return {};
}

// Writes each image as DIR/NxN/apps/zuvo.png, creating the folders it needs.
// Each file is replaced atomically.
std::string WritePngDir(const std::string& dir, const std::vector<std::vector<unsigned char>>& pngs)
{
    for (size_t i = 0; i < pngs.size(); ++i) {
        const std::string size = std::to_string(kSizes[i]);
        const std::string folder = dir + "/" + size + "x" + size + "/apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return "cannot create " + folder + ": " + error.message();
        const std::string written = WriteAtomically(folder + "/zuvo.png", pngs[i]);
        if (!written.empty()) return written;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    const Request request = ParseArguments(argc, argv);
    if (!request.error.empty()) {
        std::fprintf(stderr, "zuvo-icon: %s; %s\n", request.error.c_str(), kUsage);
        return 2;
    }
    std::vector<std::vector<unsigned char>> pngs;
    std::string error;
    if (request.output == Output::Png) {
        const std::vector<unsigned char> png = zuvo_icon::RenderPng(request.size);
        error = png.empty() ? "cannot render the " + std::to_string(request.size) + " px image"
                            : WriteAtomically(request.path, png);
    } else {
        error = RenderAll(pngs);
    }
    if (error.empty() && request.output != Output::Png) {
        error = request.output == Output::Ico ? WriteAtomically(request.path, BuildIco(pngs))
                                              : WritePngDir(request.path, pngs);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "zuvo-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
