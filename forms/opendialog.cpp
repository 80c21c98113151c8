#include "opendialog.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    // Names of different lengths compare unequal; the casts keep negative char values away from
    // tolower, which is undefined for them.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string_view TOpenDialog::Extension() const {
    std::string_view extension = DefaultExt;
    if (extension.starts_with('*')) {
        extension.remove_prefix(1);
    }
    if (extension.starts_with('.')) {
        extension.remove_prefix(1);
    }
    return extension;
}

void TOpenDialog::Chosen(std::vector<std::string> files) {
    Files = std::move(files);
    FileName = Files.empty() ? std::string() : Files.front();
}

void TOpenDialog::Offer(const std::string& file) {
    FileName = file;
    Files = {file};
    const auto folderEnd = file.find_last_of("/\\");
    const std::string_view name =
        std::string_view(file).substr(folderEnd == std::string::npos ? 0 : folderEnd + 1);
    const auto shows = [&](const FilterChoice& choice) {
        return std::any_of(choice.patterns.begin(), choice.patterns.end(),
                           [&](std::string_view pattern) { return MatchesPattern(name, pattern); });
    };
    if (FilterIndex >= 1 && FilterIndex <= int(Filter.size()) &&
        shows(Filter[std::size_t(FilterIndex - 1)])) {
        return;
    }
    const auto first = std::find_if(Filter.begin(), Filter.end(), shows);
    if (first != Filter.end()) {
        FilterIndex = int(first - Filter.begin()) + 1;
    }
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*" || pattern == "*.*") {
        return true;
    }
    if (pattern.starts_with('*')) {
        const std::string_view tail = pattern.substr(1);
        // The length check comes first, as the subtraction would wrap around for a name shorter
        // than the tail.
        return name.size() >= tail.size() &&
               SameLetters(name.substr(name.size() - tail.size()), tail);
    }
    return SameLetters(name, pattern);
}
