#include "opendialog.h"

#include <algorithm>
#include <cctype>

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::vector<FilterChoice> TOpenDialog::Choices() const {
    std::vector<FilterChoice> choices;
    const std::vector<std::string_view> parts = Split(Filter, '|');
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterChoice choice{std::string(parts[i]), {}};
        for (const std::string_view pattern : Split(parts[i + 1], ';')) {
            if (!pattern.empty()) {
                choice.patterns.emplace_back(pattern);
            }
        }
        choices.push_back(std::move(choice));
    }
    return choices;
}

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

void TOpenDialog::Offer(const std::string& file) {
    FileName = file;
    const auto folderEnd = file.find_last_of("/\\");
    const std::string_view name =
        std::string_view(file).substr(folderEnd == std::string::npos ? 0 : folderEnd + 1);
    const std::vector<FilterChoice> choices = Choices();
    const auto shows = [&](const FilterChoice& choice) {
        return std::any_of(
            choice.patterns.begin(), choice.patterns.end(),
            [&](const std::string& pattern) { return MatchesPattern(name, pattern); });
    };
    if (FilterIndex >= 1 && FilterIndex <= int(choices.size()) &&
        shows(choices[std::size_t(FilterIndex - 1)])) {
        return;
    }
    const auto first = std::find_if(choices.begin(), choices.end(), shows);
    if (first != choices.end()) {
        FilterIndex = int(first - choices.begin()) + 1;
    }
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*" || pattern == "*.*") {
        return true;
    }
    if (pattern.starts_with('*')) {
        const std::string_view tail = pattern.substr(1);
        return name.size() >= tail.size() &&
               SameLetters(name.substr(name.size() - tail.size()), tail);
    }
    return SameLetters(name, pattern);
}
