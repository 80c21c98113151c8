#include "desktop.h"

#include "errors.h"

#include <cctype>
#include <cstdlib>
#include <exception>

void RunHandler(Desktop& desktop, const std::function<void()>& handler) noexcept {
    // The outer try catches what ShowError or the making of its message throws; leaving a noexcept
    // function, that would end the program.
    try {
        try {
            handler();
        } catch (const std::exception& e) {
            desktop.ShowError(WithFinalPoint(e.what()));
        } catch (...) {
            desktop.ShowError(WithFinalPoint("Unknown error"));
        }
    } catch (...) {
        // Nothing is left that could show it; the program goes on.
    }
}

int RunStartUp(Desktop& desktop, const std::function<int()>& startUp) noexcept {
    // Stays the result when startUp throws, since code is then not assigned.
    int code = EXIT_FAILURE;
    RunHandler(desktop, [&] { code = startUp(); });
    return code;
}

std::string ApplicationTitle(std::string_view programFile) {
    const auto folderEnd = programFile.find_last_of("/\\");
    std::string_view name =
        folderEnd == std::string_view::npos ? programFile : programFile.substr(folderEnd + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto c = static_cast<unsigned char>(title[i]);
        title[i] = char(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return title;
}
