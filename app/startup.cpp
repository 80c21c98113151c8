/*
 * Takes the program from its arguments to a running event loop, settling on the terminal what
 * needs no window. RunProgram first answers help and version, then looks for a display; without
 * one it still checks the options, so that a wrong option is reported rather than the missing
 * display. Only then come the application object, the windows, the offered file and the event
 * loop, in that order because the later steps use the earlier objects. The three parsers start
 * from one shared description of the options and the file argument.
 */
#include "startup.h"

#include "application.h"
#include "fileio.h"
#include "forms.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef VARNEL_HAVE_XCB
#include <xcb/xcb.h>
#endif

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "unknown"
#endif

// The call inside picks the overload that takes the application, so this does not recurse;
// Application must already be set.
void CreateForms() {
    CreateForms(*Application);
}

namespace {

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Converts calculator program text files in place between CAT text and FXI text."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The parser does not limit how many files are given, so OfferCommandLineFile counts them.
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
        // Arguments after "--" are file names: in "varnel -- --help" the last one is a file.
        if (arg == "--") {
            return;
        }
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
            arg == "--version") {
            QCoreApplication core(argc, argv);
            Name(core);
            QCommandLineParser parser;
            Describe(parser);
            // Ends the program with the answer or an error, so the loop never builds a second
            // application object.
            parser.process(core);
        }
    }
}

// The options that QApplication takes for itself, for checking the arguments before it exists.
void DescribeToolkitOptions(QCommandLineParser& parser) {
    // Without this, "-platform" would be read as the separate letters p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "display",
          "geometry", "qwindowgeometry", "title", "qwindowtitle", "icon", "qwindowicon", "name",
          "session", "style", "stylesheet"}) {
        // Naming a value makes the option consume the next argument, which would otherwise count
        // as the file.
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

// A wrong option ends the program with the message it would get once the windows are up.
void CheckOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    Describe(parser);
    DescribeToolkitOptions(parser);
    // parse() only reports failure and, unlike process(), needs no application object.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "varnel: %s\n", qPrintable(parser.errorText()));
        std::exit(EXIT_FAILURE);
    }
}

bool XDisplayAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
#ifdef VARNEL_HAVE_XCB
    // A failed xcb_connect still returns an object, never null, so the error is asked for
    // separately and the object released either way.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
#else
    return true;
#endif
}

} // namespace

void OfferCommandLineFile(const QStringList& arguments) {
    QCommandLineParser parser;
    Describe(parser);
    parser.process(arguments);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs("varnel: only one file can be given\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    if (!files.isEmpty()) {
        Form1->OpenDialog1.Offer(
            QFile::encodeName(QFileInfo(files.front()).absoluteFilePath()).toStdString());
    }
}

// Asked before the application object exists, because Qt aborts the process when it cannot start
// its platform plugin.
bool HasDisplay(int argc, char** argv) {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // The last -platform with a value wins over QT_QPA_PLATFORM.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform") {
            platform = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    // Keeps the first choice without its parameters: "xcb:a;wayland" becomes "xcb:a", then "xcb".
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
        CheckOptions(argc, argv);
        std::fputs("varnel: no display to show the windows on (DISPLAY or WAYLAND_DISPLAY)\n",
                   stderr);
        return EXIT_FAILURE;
    }
    TApplication application(argc, argv);
    Name(application);
    CreateForms();
    // Needs Form1, so it follows CreateForms; QApplication has by now taken its own options out of
    // the arguments.
    OfferCommandLineFile(QCoreApplication::arguments());
    Application->Window(*Form1)->show();
    return application.exec();
}
