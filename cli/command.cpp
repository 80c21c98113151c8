#include "command.h"

#include "convert.h"
#include "errors.h"
#include "fileio.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "unknown"
#endif

namespace {

struct Names {
    const char* program;
    const char* from;
    const char* to;
};

Names NamesOf(Direction direction) {
    return direction == Direction::CatToFxi ? Names{"cat2fxi", "CAT", "FXI"}
                                            : Names{"fxi2cat", "FXI", "CAT"};
}

void PrintHelp(const Names& names) {
    std::printf("Usage: %s [OPTION]... [FILE]...\n"
                "Convert each FILE in place from %s text to %s text.\n"
                "With no FILE, or when FILE is -, convert standard input to standard output.\n"
                "\n"
                "  -h, --help     display this help and exit\n"
                "      --version  output version information and exit\n"
                "      --         treat every following argument as a FILE\n"
                "\n"
                "The text ends at the first byte 0x1A or at the end of the file. A file is only\n"
                "replaced once its converted text is complete; after a failure it is unchanged.\n"
                "Exit status is 0 if every FILE was converted, 1 if any failed, 2 for a usage "
                "error.\n",
                names.program, names.from, names.to);
}

void PrintError(const Names& names, std::string_view file, std::string_view message) {
    std::fprintf(stderr, "%s: %.*s: %s\n", names.program, static_cast<int>(file.size()),
                 file.data(), WithFinalPoint(message).c_str());
}

void ConvertStandardStreams(Direction direction) {
    File in = File::StandardInput();
    File out = File::StandardOutput();
    ConvertStream(direction, in, out);
}

} // namespace

int RunCommand(Direction direction, int argc, char** argv) {
    const Names names = NamesOf(direction);
    // A file-size limit then fails the write with "Disk full" instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            PrintHelp(names);
            return 0;
        } else if (options && arg == "--version") {
            std::printf("%s (Varnel) %s\nLicense %s: %s\n", names.program, VARNEL_VERSION,
                        VARNEL_LICENSE, VARNEL_LICENSE_TERMS);
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr,
                         "%s: unrecognized option '%s'\nTry '%s --help' for more "
                         "information.\n",
                         names.program, argv[i], names.program);
            return 2;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        files.emplace_back("-");
    }

    int status = 0;
    for (const std::string& file : files) {
        try {
            if (file == "-") {
                ConvertStandardStreams(direction);
            } else {
                ConvertFile(direction, file);
            }
        } catch (const std::exception& e) {
            PrintError(names, file, e.what());
            status = 1;
        }
    }
    return status;
}
