#include "startup.h"

#include "application.h"
#include "fileio.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(VARNEL_DESCRIPTION "."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral(VARNEL_FILE_HELP),
                                 QStringLiteral("[file]"));
}

void Name(QCoreApplication& application) {
    application.setApplicationName(QStringLiteral("varnel"));
    application.setApplicationVersion(
        QStringLiteral(VARNEL_VERSION "\nLicense " VARNEL_LICENSE ": " VARNEL_LICENSE_TERMS));
}

// --help and --version are answered before any window system is needed: the parser prints the
// answer and ends the program.
void AnswerOnTerminal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            return;
        }
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
            arg == "--version") {
            QCoreApplication core(argc, argv);
            Name(core);
            QCommandLineParser parser;
            Describe(parser);
            parser.process(core);
        }
    }
}

// The options that QApplication takes for itself, for checking the arguments before it exists.
void DescribeToolkitOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "display",
          "geometry", "qwindowgeometry", "title", "qwindowtitle", "icon", "qwindowicon", "name",
          "session", "style", "stylesheet"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

void Say(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Parses arguments; where they are wrong, says why on the terminal and returns false.
bool Parse(QCommandLineParser& parser, const QStringList& arguments) {
    if (parser.parse(arguments)) {
        return true;
    }
    Say(stderr, QStringLiteral("varnel: ") + parser.errorText() + u'\n');
    return false;
}

// A wrong option gets the message it would get once the windows are up; false then.
bool OptionsValid(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    Describe(parser);
    DescribeToolkitOptions(parser);
    return Parse(parser, arguments);
}

// Qt's messages while the application object is made. Where it finds no display to show the
// windows on, Qt ends the program with a fatal message and an abort; the program says so in a
// line of its own instead (after a wrong option, which comes first) and drops Qt's warnings
// about it. Otherwise the messages go on as they came, once the object is made, and from then on
// as they come, but for the warning that the session names no folder for its runtime files, where
// Qt takes one of its own: nothing is wrong then.
class StartupMessages {
  public:
    StartupMessages(int argc, char** argv) {
        argc_ = argc;
        argv_ = argv;
        qt_ = qInstallMessageHandler(Hold);
    }
    ~StartupMessages() {
        qInstallMessageHandler(Pass);
        const std::lock_guard lock(mutex_);
        for (const Held& m : held_) {
            const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                             m.category.c_str());
            Pass(m.type, context, m.text);
        }
        held_.clear();
    }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

  private:
    struct Held {
        QtMsgType type;
        std::string file, function, category;
        int line;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            if (!OptionsValid(argc_, argv_)) {
                std::_Exit(EXIT_FAILURE);
            }
            if (text.contains(QStringLiteral("platform plugin"))) {
                std::fputs(
                    "varnel: no display to show the windows on (DISPLAY or WAYLAND_DISPLAY)\n",
                    stderr);
            } else {
                std::fprintf(stderr, "varnel: %s\n", qPrintable(text.section(u'\n', 0, 0)));
            }
            std::_Exit(EXIT_FAILURE);
        }
        const auto string = [](const char* s) { return std::string(s != nullptr ? s : ""); };
        const std::lock_guard lock(mutex_);
        held_.push_back({type, string(context.file), string(context.function),
                         string(context.category), context.line, text});
    }

    static void Pass(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtWarningMsg ||
            !text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
            qt_(type, context, text);
        }
    }

    static inline int argc_ = 0;
    static inline char** argv_ = nullptr;
    static inline QtMessageHandler qt_ = nullptr;
    static inline std::mutex mutex_;
    static inline std::vector<Held> held_;
};

} // namespace

std::optional<int> OfferCommandLineFile(const QStringList& arguments) {
    QCommandLineParser parser;
    Describe(parser);
    if (!Parse(parser, arguments)) {
        return EXIT_FAILURE;
    }
    // Options run together, "-hv", escape the early answer.
    if (parser.isSet(QStringLiteral("version"))) {
        Say(stdout, QCoreApplication::applicationName() + u' ' +
                        QCoreApplication::applicationVersion() + u'\n');
        return EXIT_SUCCESS;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Say(stdout, parser.helpText());
        return EXIT_SUCCESS;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        Say(stderr, QStringLiteral("varnel: only one file can be given\n"));
        return EXIT_FAILURE;
    }
    if (!files.isEmpty()) {
        const std::string given = QFile::encodeName(files.front()).toStdString();
        const std::string full =
            QFile::encodeName(QFileInfo(files.front()).absoluteFilePath()).toStdString();
        Application->Run([&] { Form1->OfferGivenFile(given, full); });
    }
    return std::nullopt;
}

int RunProgram(int argc, char** argv) {
    // A file-size limit then fails the conversion with "Disk full" instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFileOnSignals();
    AnswerOnTerminal(argc, argv);
    std::optional<StartupMessages> messages(std::in_place, argc, argv);
    TApplication application(argc, argv);
    messages.reset();
    Name(application);
    return RunStartUp(application, [&] {
        application.CreateForms();
        if (const std::optional<int> code = OfferCommandLineFile(QCoreApplication::arguments())) {
            return *code;
        }
        application.Window(*Form1)->show();
        return application.exec();
    });
}
