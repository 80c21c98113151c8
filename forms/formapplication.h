// What the application object of every front end shares: it makes the seven forms, each with the
// window that renders it, keeps both until the program ends, finds the window of each form, and
// runs the event handlers.
//
// A front end renders the forms with one toolkit, in a folder of its own (qt/, win32/). Start-up
// and the window tests (tests/form_windows.h) rely on it to give, under these names:
// - application.h: TApplication, a FormApplication<Base, MainWindow, InfoWindow, ProgramWindow>
//   over the
//   toolkit's window class Base that implements the Desktop, and `TApplication* Application`, the
//   one that exists;
// - mainwindow.h: MainWindow, made from a TForm1, with the buttons of its design as the members
//   Button1 to Button7; a click runs the handler that TForm1::OnClick names, and a file dropped on
//   a button of TForm1::OnDragDrop is given to that button's handler, both through
//   Application->Run; closing the window ends the message loop;
// - infowindow.h: InfoWindow, made from a TInfoForm, with the members Panel1, Button1 and Memo1,
//   Memo1 showing the form's Text; Button1 runs Button1Click; closing the window hides it;
// - programwindow.h: ProgramWindow, made from a TForm7, with the members Panel1, Button1 to
//   Button4, Memo1 and Memo2; a click runs the handler that TForm7::OnClick names; closing the
//   window hides it;
// - main.cpp and startup.cpp, the program's entry: initialize the application object, then within
//   RunStartUp create the forms with CreateForms(), show the main window and run the message loop.
// A window reaches its controls by its form's refs (TForm1::Button1), and draws them where
// LayOut (layout.h) places them.
#pragma once

#include "forms.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

template <typename Base, typename Main, typename Info, typename Program>
class FormApplication : public Desktop {
    static_assert(std::is_base_of_v<Base, Main> && std::is_base_of_v<Base, Info> &&
                  std::is_base_of_v<Base, Program>);
    static_assert(std::has_virtual_destructor_v<Base>);

  public:
    FormApplication(const FormApplication&) = delete;
    FormApplication& operator=(const FormApplication&) = delete;

    // Creates Form1, the main window, then Form2 to Form7, hidden, each with its window.
    void CreateForms() {
        CreateForm(Form1);
        CreateForm(Form2);
        CreateForm(Form3);
        CreateForm(Form4);
        CreateForm(Form5);
        CreateForm(Form6);
        CreateForm(Form7);
    }

    // The window made for a form.
    Base* Window(const TForm& form) const {
        for (const Made& made : made_) {
            if (made.form.get() == &form) {
                return made.window.get();
            }
        }
        throw std::logic_error("no window was made for " + std::string(form.Design.name));
    }
    Main* Window(const TForm1& form) const {
        return static_cast<Main*>(Window(static_cast<const TForm&>(form)));
    }
    Info* Window(const TInfoForm& form) const {
        return static_cast<Info*>(Window(static_cast<const TForm&>(form)));
    }
    Program* Window(const TForm7& form) const {
        return static_cast<Program*>(Window(static_cast<const TForm&>(form)));
    }
    // The main window, once made.
    Main* MainForm() const {
        return made_.empty() ? nullptr : static_cast<Main*>(made_.front().window.get());
    }

    // Runs an event handler; an exception it raises is shown in the error box, the one place
    // where an exception stops, so that none crosses the toolkit's event loop.
    void Run(const std::function<void()>& handler) { RunHandler(*this, handler); }

  protected:
    FormApplication() = default;
    ~FormApplication() { DestroyForms(); }

    // The windows go before the forms they render, the last made first, and each FormN is null
    // again. The front end calls it while its toolkit is still whole.
    void DestroyForms() {
        while (!made_.empty()) {
            made_.back().forget();
            made_.pop_back();
        }
    }

  private:
    struct Made {
        std::unique_ptr<TForm> form;
        std::unique_ptr<Base> window; // destroyed first
        std::function<void()> forget; // sets FormN to null
    };

    // FormN points to the form once both it and its window are made, and stays as it was when
    // either fails.
    template <typename Form> void CreateForm(Form*& reference) {
        static_assert(std::is_same_v<Form, TForm1> || std::is_same_v<Form, TForm7> ||
                      std::is_base_of_v<TInfoForm, Form>);
        using Rendering =
            std::conditional_t<std::is_same_v<Form, TForm1>, Main,
                               std::conditional_t<std::is_same_v<Form, TForm7>, Program, Info>>;
        auto form = std::make_unique<Form>(static_cast<Desktop&>(*this));
        std::unique_ptr<Base> window = std::make_unique<Rendering>(*form);
        Form* made = form.get();
        made_.push_back(
            {std::move(form), std::move(window), [&reference] { reference = nullptr; }});
        reference = made;
    }

    std::vector<Made> made_;
};
