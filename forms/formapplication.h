// The forms a front end has made and the window it made for each. Both live until the program
// ends; the windows go before the objects they render, the last made first.
#pragma once

#include "desktop.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

template <typename Window> class FormSet {
  public:
    FormSet() = default;
    ~FormSet() { Clear(); }
    FormSet(const FormSet&) = delete;
    FormSet& operator=(const FormSet&) = delete;

    // Makes the design-side object of a Form on desktop, and its window with make; the first one
    // made is the main window. reference points to the form once both are made, and stays as it
    // was when either fails.
    template <typename Form, typename Make>
    void Create(Form*& reference, Desktop& desktop, const Make& make) {
        auto form = std::make_unique<Form>(desktop);
        std::unique_ptr<Window> window = make(*form);
        Form* made = form.get();
        made_.push_back({std::move(form), std::move(window)});
        reference = made;
    }

    // The window made for a design-side object.
    Window* WindowOf(const TForm& form) const {
        for (const Made& made : made_) {
            if (made.form.get() == &form) {
                return made.window.get();
            }
        }
        throw std::logic_error("no window was made for " + std::string(form.Design.name));
    }
    // The main window, once made.
    Window* Main() const { return made_.empty() ? nullptr : made_.front().window.get(); }

    void Clear() {
        while (!made_.empty()) {
            made_.back().window.reset();
            made_.pop_back();
        }
    }

  private:
    struct Made {
        std::unique_ptr<TForm> form;
        std::unique_ptr<Window> window;
    };
    std::vector<Made> made_;
};
