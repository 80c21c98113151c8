#include "command.h"

#include "codepage.h"
#include "convert.h"
#include "errors.h"
#include "readable.h"
#include "version.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// What holds on this system alone: where the code page comes from and how a FILE of ASCII alone
// is read; on Windows, whose Command Prompt hands * and ? over as typed, their expansion.
#ifdef _WIN32
constexpr char SystemHelp[] =
    "The default code page is the system's ANSI code page, whatever the console's\n"
    "(chcp) is; a FILE of ASCII alone is read as single-byte text. A FILE with * or ?\n"
    "stands for the files it matches, and one that matches none fails.\n";
#else
constexpr char SystemHelp[] =
    "A FILE of ASCII alone takes UTF-8 where the locale's character set is UTF-8.\n";
#endif

void PrintHelp(const Names& names) {
    std::printf("Usage: %s [OPTION]... [FILE]...\n"
                "Convert each FILE in place from %s text to %s text.\n"
                "With no FILE, or when FILE is -, convert standard input to standard output.\n"
                "\n"
                "  -f, --force    convert a FILE even if it does not look like %s text\n"
                "      --show     write the program of each FILE, or of standard input, read as\n"
                "                 %s text, to standard output as UTF-8 text with the\n"
                "                 calculator's symbols (without the newline symbol), and leave\n"
                "                 it as it is\n"
                "      --code-page=N\n"
                "                 the code page whose bytes the characters of UTF-8 and UTF-16\n"
                "                 text stand for: %s (default %u)\n"
                "      --encoding=NAME\n"
                "                 read FILE and standard input as NAME: single-byte, utf-8,\n"
                "                 utf-16le, utf-16be, or auto, which tells it from the text\n"
                "                 (the default for a FILE; standard input is converted byte for\n"
                "                 byte unless NAME is given)\n"
                "  -h, --help     display this help and exit\n"
                "      --version  output version information and exit\n"
                "      --         treat every following argument as a FILE\n"
                "\n"
                "The text ends at the first byte 0x1A or at the end of the file. A file is only\n"
                "replaced once its converted text is complete; after a failure it is unchanged.\n"
                "A FILE that looks like %s text already, or like no program text at all (a NUL\n"
                "byte, or more than 0x1A padding after the text), is left as it is unless\n"
                "--force is given. Standard input is converted without such a check.\n"
                "A FILE saved as UTF-8 or UTF-16 (with a byte-order mark, or UTF-8 without one\n"
                "that holds a character of three bytes or more, or one of the code page's) is\n"
                "converted as the code page's bytes of its characters and stays in its\n"
                "encoding. The symbols may be typed as themselves (→, √, π, ≠, ≤, ≥ and the\n"
                "others), each read as its code; one that holds a character that is\n"
                "neither the code page's nor a symbol is left as it is, --force or not.\n"
                "%s"
                "Exit status is 0 if every FILE was converted, 1 if any failed, 2 for a usage "
                "error.\n",
                names.program, names.from, names.to, names.from, names.from,
                SingleByteWindowsCodePagesNamed.data(), SystemCodePage(), names.to, SystemHelp);
}

void PrintError(const Names& names, std::string_view file, std::string_view message) {
    std::fprintf(stderr, "%s: %.*s: %s\n", names.program, static_cast<int>(file.size()),
                 file.data(), WithFinalPoint(message).c_str());
}

// Standard input, read again from where it stood.
class StandardText : public RewindableSource {
  public:
    StandardText(File& file, std::uint64_t start) : file_(file), start_(start) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        return file_.Read(buffer, size);
    }
    void Rewind() override { file_.SeekTo(start_); }
    std::uint64_t Length() override {
        const std::uint64_t size = file_.State().size;
        return size > start_ ? size - start_ : 0;
    }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
        return file_.ReadAt(start_ + offset, buffer, size);
    }

  private:
    File& file_;
    std::uint64_t start_;
};

// Standard input converted to standard output, or shown there: byte for byte, unless told how to
// read the text. Its encoding is settled before anything is written, so a pipe is first copied to
// a file without a name, never into memory.
void OnStandardStreams(Direction direction, const TextReading& reading, bool show) {
    if (StandardOutputIsInput()) {
        // Reading its own output, the filter would grow the file until the disk is full.
        throw std::runtime_error("input file is output file");
    }
    File in = File::StandardInput();
    File out = File::StandardOutput();
    if (reading.encoding == EncodingChoice::SingleByte && !show) {
        ConvertStream(direction, in, out);
        return;
    }
    const auto use = [&](RewindableSource& text) {
        if (show) {
            ShowInEncoding(direction, text, TellEncoding(text, reading), out, reading.codePage);
            return;
        }
        TextJudge judge(direction); // standard input is converted whatever it looks like
        ConvertText(direction, text, out, judge, reading);
    };
    // Only a regular file is read where it lies: the size of a device that can be read again
    // (a loop device, say) is no length of its text.
    if (const std::optional<std::uint64_t> start = in.IsRegular() ? in.Offset() : std::nullopt) {
        StandardText text(in, *start);
        use(text);
        return;
    }
    File spool = File::UnnamedTemporary();
    std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
    for (std::size_t n; (n = in.Read(buffer.data(), buffer.size())) > 0;) {
        spool.Write(buffer.data(), n);
    }
    spool.Rewind();
    StandardText text(spool, 0);
    use(text);
}

// The message of a failure; for a text taken for UTF-8 that holds a character without a byte, how
// to convert it as single-byte text.
std::string FailureMessage(const std::exception& e) {
    const auto* unconvertible = dynamic_cast<const UnconvertibleText*>(&e);
    if (unconvertible != nullptr && unconvertible->SingleByteReading()) {
        return std::string(e.what()) +
               " (use --encoding=single-byte to convert it as single-byte text).";
    }
    return e.what();
}

// The N of --code-page=N, if it is a single-byte Windows code page.
std::optional<unsigned> CodePageNumber(std::string_view text) {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() ||
        !IsSingleByteWindowsCodePage(number)) {
        return std::nullopt;
    }
    return number;
}

// Shows the program of a FILE on standard output; 1 where it cannot be read.
int ShowNamedFile(Direction direction, const Names& names, const std::string& file,
                  const TextReading& reading) {
    try {
        File out = File::StandardOutput();
        ShowFile(direction, file, reading, out);
        return 0;
    } catch (const std::exception& e) {
        PrintError(names, file, FailureMessage(e));
        return 1;
    }
}

int UsageError(const Names& names, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", names.program,
                 message.c_str(), names.program);
    return 2;
}

// Help and version go to standard output, which may be closed or full.
int Answered(const Names& names) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", names.program, std::strerror(errno));
        return 1;
    }
    return 0;
}

// Tells what the converted file could not keep of the file it replaced; it is converted all the
// same.
void PrintLostBits(const Names& names, const std::string& file, std::uint32_t lost) {
    if ((lost & SetUserId) != 0) {
        PrintError(names, file, "set-user-id bit could not be kept");
    }
    if ((lost & SetGroupId) != 0) {
        PrintError(names, file, "set-group-id bit could not be kept");
    }
}

// Converts the FILEs in groups (ConversionGroups), each file's message in its place among the
// others'.
class GroupedConversion {
  public:
    GroupedConversion(Direction direction, const Names& names, bool force,
                      const TextReading& reading, std::uint64_t openFiles)
        : direction_(direction), names_(names), force_(force), reading_(reading),
          groups_(openFiles, [this](const ConversionGroups::Outcome& outcome) { Done(outcome); }) {}

    void Add(const std::string& file) {
        groups_.Add(file, [&] {
            auto conversion = std::make_unique<FileConversion>(direction_, file, reading_);
            const Verdict verdict = force_ ? Verdict{} : conversion->Found();
            if (verdict != Verdict::ProgramText) {
                throw std::runtime_error(Describe(verdict, direction_) +
                                         "; not converted (use --force to convert anyway).");
            }
            return conversion;
        });
    }

    // Converts the files added since the last group.
    void Finish() { groups_.Finish(); }

    int status() const { return status_; }

  private:
    void Done(const ConversionGroups::Outcome& outcome) {
        if (outcome.converted != nullptr) {
            PrintLostBits(names_, outcome.file, outcome.converted->LostBits());
        }
        if (!outcome.failure) {
            return;
        }
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& e) {
            if (outcome.again) {
                std::fprintf(stderr, "%s: %s: %s\n", names_.program, outcome.file.c_str(),
                             e.what());
                return;
            }
            PrintError(names_, outcome.file, FailureMessage(e));
        }
        status_ = 1;
    }

    const Direction direction_;
    const Names& names_;
    const bool force_;
    const TextReading reading_;
    ConversionGroups groups_;
    int status_ = 0;
};

} // namespace

const char* ProgramName(Direction direction) {
    return NamesOf(direction).program;
}

int RunCommand(Direction direction, int argc, char** argv) {
    const Names names = NamesOf(direction);
#ifdef SIGXFSZ
    // A file-size limit then fails the write with "Disk full" instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    // Options and FILEs in the order given (the leading "-"), whatever POSIXLY_CORRECT says; the
    // messages are the commands' own.
    enum { CodePageOption = 256, EncodingOption, ShowOption, VersionOption };
    const option longOptions[] = {
        {"force", no_argument, nullptr, 'f'},
        {"code-page", required_argument, nullptr, CodePageOption},
        {"encoding", required_argument, nullptr, EncodingOption},
        {"show", no_argument, nullptr, ShowOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, VersionOption},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> files;
    bool force = false;
    bool show = false;
    std::optional<EncodingChoice> encoding; // for a FILE auto, for standard input single-byte
    TextReading reading = SystemReading();
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "-:fh", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 1:
            files.emplace_back(optarg);
            break;
        case 'h':
            PrintHelp(names);
            return Answered(names);
        case VersionOption:
            std::printf("%s (Varnel) %s\nLicense %s: %s\n", names.program, VARNEL_VERSION,
                        VARNEL_LICENSE, VARNEL_LICENSE_TERMS);
            return Answered(names);
        case 'f':
            force = true;
            break;
        case ShowOption:
            show = true;
            break;
        case CodePageOption: {
            const std::optional<unsigned> page = CodePageNumber(optarg);
            if (!page) {
                return UsageError(names, "invalid code page '" + std::string(optarg) + "' (" +
                                             std::string(SingleByteWindowsCodePagesNamed) + ")");
            }
            reading.codePage = *page;
            break;
        }
        case EncodingOption:
            encoding = EncodingNamed(optarg);
            if (!encoding) {
                return UsageError(names, "invalid encoding '" + std::string(optarg) +
                                             "' (single-byte, utf-8, utf-16le, utf-16be or auto)");
            }
            break;
        default: // '?' or ':'
            if (c == ':' && (optopt == CodePageOption || optopt == EncodingOption)) {
                return UsageError(names, "option '" + std::string(argv[optind - 1]) +
                                             "' requires an argument");
            }
            // A short option of a group, or a long one (unknown, or given an argument it
            // takes none).
            const bool shortOption = optopt != 0 && optopt != 'f' && optopt != 'h' &&
                                     optopt != ShowOption && optopt != VersionOption;
            return UsageError(names, "unrecognized option '" +
                                         (shortOption ? "-" + std::string(1, char(optopt))
                                                      : std::string(argv[optind - 1])) +
                                         "'");
        }
    }
    files.insert(files.end(), argv + optind, argv + argc); // those after "--"
    int status = 0;
#ifdef _WIN32
    // Patterns that match nothing leave no FILE, which is not the standard input.
    const bool named = !files.empty();
    files = MatchingFiles(names.program, files, status);
    if (named && files.empty()) {
        return status;
    }
#endif
    if (files.empty()) {
        files.emplace_back("-");
    }

    RemoveTemporaryFileOnSignals();
    reading.encoding = encoding.value_or(EncodingChoice::Auto);
    // As many files at once as the system lets this process have open.
    GroupedConversion grouped(direction, names, force, reading, RaiseOpenFileLimit());
    for (const std::string& file : files) {
        if (file != "-" && show) {
            status = std::max(status, ShowNamedFile(direction, names, file, reading));
            continue;
        }
        if (file != "-") {
            grouped.Add(file);
            continue;
        }
        grouped.Finish(); // the files before it first, so that the messages keep their order
        try {
            TextReading standard = reading;
            standard.encoding = encoding.value_or(EncodingChoice::SingleByte);
            OnStandardStreams(direction, standard, show);
        } catch (const std::exception& e) {
            PrintError(names, file, FailureMessage(e));
            status = 1;
        }
    }
    grouped.Finish();
    return std::max(status, grouped.status());
}
