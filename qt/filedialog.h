// The file-open dialog of a TOpenDialog design in Qt: Qt's own widget dialog, the same on every
// desktop, with *.* meaning every file and the default extension of the design.
#pragma once

#include "opendialog.h"

#include <QFileDialog>
#include <QObject>
#include <QStringList>
#include <vector>

class FileDialog : public QFileDialog {
  public:
    // Made at the first use of the design and kept for the next ones.
    FileDialog(const TOpenDialog& design, QWidget* owner);

    // Runs the dialog on the file and filter chosen last; true, with the design's files and
    // FilterIndex set, when the user confirmed existing files.
    bool Execute(TOpenDialog& design);

  protected:
    void accept() override;
    void done(int result) override;

  private:
    void ApplyPatterns(int index);
    void FitColumns();

    QStringList names_;
    std::vector<QStringList> patterns_;
    QString extension_;
    QString withExtension_; // a name typed without extension, completed with the default one
};
