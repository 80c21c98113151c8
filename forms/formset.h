// The forms a front end has made and the window it made for each. Both live until the program
// ends; the windows go before the objects they render, the last made first.
#pragma once

#include "desktop.h"

#include <map>
#include <memory>
#include <vector>

template <typename Window> class FormSet {
  public:
    FormSet() = default;
    ~FormSet() { Clear(); }
    FormSet(const FormSet&) = delete;
    FormSet& operator=(const FormSet&) = delete;

    // Makes the design-side object of a Form on desktop, and its window with make; the first one
    // made is the main window.
    template <typename Form, typename Make>
    void Create(Form*& reference, Desktop& desktop, const Make& make) {
        auto form = std::make_unique<Form>(desktop);
        reference = form.get();
        std::unique_ptr<Window> window = make(*form);
        windows_.emplace(form.get(), window.get());
        made_.push_back({std::move(form), std::move(window)});
    }

    // The window made for a design-side object.
    Window* WindowOf(const TForm& form) const { return windows_.at(&form); }
    // The main window, once made.
    Window* Main() const { return made_.empty() ? nullptr : made_.front().window.get(); }

    void Clear() {
        while (!made_.empty()) {
            made_.back().window.reset();
            made_.pop_back();
        }
        windows_.clear();
    }

  private:
    struct Made {
        std::unique_ptr<TForm> form;
        std::unique_ptr<Window> window;
    };
    std::vector<Made> made_;
    std::map<const TForm*, Window*> windows_;
};
