#pragma once
// The outermost frame of a command-line tool: whatever escapes the tool's
// own failure handling (memory running out, a file system call that
// throws) ends the run with a message and exit status 2, never with an
// abort.

#include <cstdio>
#include <exception>
#include <new>

namespace tools {

constexpr int kExitUnexpected = 2;

template <typename Body>
int runGuarded(const char* tool, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: not enough memory\n", tool);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: an unexpected failure\n", tool);
    }
    return kExitUnexpected;
}

}  // namespace tools
