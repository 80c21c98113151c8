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
#include <optional>
#include <string_view>

#ifdef VARNEL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Converts calculator program text files in place between CAT text and FXI text."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The file the file dialog offers first."),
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

bool XDisplayAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
#ifdef VARNEL_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
#else
    return true;
#endif
}

} // namespace

std::optional<int> OfferCommandLineFile(const QStringList& arguments) {
    QCommandLineParser parser;
    Describe(parser);
    const auto say = [](FILE* stream, const QString& text) {
        std::fputs(text.toLocal8Bit().constData(), stream);
    };
    if (!parser.parse(arguments)) {
        say(stderr, QStringLiteral("varnel: ") + parser.errorText() + u'\n');
        return EXIT_FAILURE;
    }
    // Options run together, "-hv", escape the early answer.
    if (parser.isSet(QStringLiteral("version"))) {
        say(stdout, QCoreApplication::applicationName() + u' ' +
                        QCoreApplication::applicationVersion() + u'\n');
        return EXIT_SUCCESS;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        say(stdout, parser.helpText());
        return EXIT_SUCCESS;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        say(stderr, QStringLiteral("varnel: only one file can be given\n"));
        return EXIT_FAILURE;
    }
    if (!files.isEmpty()) {
        Form1->OpenDialog1.Offer(
            QFile::encodeName(QFileInfo(files.front()).absoluteFilePath()).toStdString());
    }
    return std::nullopt;
}

bool HasDisplay(int argc, char** argv) {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform") {
            platform = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    platform = platform.section(u';', 0, 0).section(u':', 0, 0);
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform == QStringLiteral("xcb")) {
        return XDisplayAnswers();
    }
    if (platform.startsWith(QStringLiteral("wayland"))) {
        return wayland;
    }
    // offscreen, minimal, vnc, eglfs and the like need no display server.
    return !platform.isEmpty() || XDisplayAnswers() || wayland;
}

int RunProgram(int argc, char** argv) {
    // A file-size limit then fails the conversion with "Disk full" instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFileOnSignals();
    AnswerOnTerminal(argc, argv);
    if (!HasDisplay(argc, argv)) {
        std::fputs("varnel: no display to show the windows on (DISPLAY or WAYLAND_DISPLAY)\n",
                   stderr);
        return EXIT_FAILURE;
    }
    TApplication application(argc, argv);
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
