#include "filedialog.h"

#include "render.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <string>
#include <utility>

FileDialog::FileDialog(const TOpenDialog& design, QWidget* owner) : QFileDialog(owner) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Every other option of the design is how this dialog works anyway: existing files in an
    // existing folder, no read-only check box, any extension, resizable.
    setFileMode((design.Options & ofAllowMultiSelect) != 0 ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    setSizeGripEnabled((design.Options & ofEnableSizing) != 0);
    FitColumns();

    // The names are shown as they are; the patterns are matched as users of the filter expect,
    // with *.* standing for every file.
    for (const FilterChoice& choice : design.Filter) {
        names_.append(DesignText(choice.name));
        QStringList patterns;
        for (const std::string_view pattern : choice.patterns) {
            patterns.append(pattern == "*.*" ? QStringLiteral("*") : DesignText(pattern));
        }
        patterns_.push_back(patterns);
    }
    setNameFilters(names_);
    connect(this, &QFileDialog::filterSelected, this,
            [this](const QString& name) { ApplyPatterns(int(names_.indexOf(name))); });
    extension_ = DesignText(design.Extension());
}

// The dialog would match the patterns in the names literally, where *.* wants a point; its file
// list gets the patterns as meant instead.
void FileDialog::ApplyPatterns(int index) {
    if (index < 0 || index >= int(patterns_.size())) {
        return;
    }
    if (auto* model = findChild<QFileSystemModel*>()) {
        model->setNameFilters(patterns_[std::size_t(index)]);
    }
}

// A typed name without extension that does not exist is taken with the default extension where
// that file exists.
void FileDialog::accept() {
    withExtension_.clear();
    const QStringList files = selectedFiles();
    if (files.size() == 1 && !extension_.isEmpty()) {
        const QFileInfo typed(files.front());
        const QFileInfo completed(files.front() + u'.' + extension_);
        if (!typed.exists() && typed.suffix().isEmpty() && completed.isFile()) {
            withExtension_ = completed.absoluteFilePath();
            // QFileDialog's own accept would look for the name as typed and refuse it.
            QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
            return;
        }
    }
    QFileDialog::accept();
}

// The completion of a typed name would stay on screen after the dialog, which is kept for its
// next use: it goes with the dialog.
void FileDialog::done(int result) {
    for (QCompleter* completer : findChildren<QCompleter*>()) {
        completer->popup()->hide();
    }
    QFileDialog::done(result);
}

// The columns of the file list beside the name (size, type, date) are as wide as what they show,
// and the name has the rest.
void FileDialog::FitColumns() {
    auto* list = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) {
        return;
    }
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

bool FileDialog::Execute(TOpenDialog& design) {
    if (!names_.isEmpty()) {
        const int index = std::clamp(design.FilterIndex, 1, int(names_.size())) - 1;
        selectNameFilter(names_[index]);
        ApplyPatterns(index);
    }
    // The last file chosen, as long as its folder is still there.
    const QString last = QFile::decodeName(design.FileName.c_str());
    if (!last.isEmpty() && QFileInfo(last).dir().exists()) {
        selectFile(last);
    }
    if (exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList files =
        withExtension_.isEmpty() ? selectedFiles() : QStringList{withExtension_};
    if (files.isEmpty()) {
        return false;
    }
    std::vector<std::string> chosen;
    for (const QString& file : files) {
        chosen.push_back(QFile::encodeName(file).toStdString());
    }
    design.Chosen(std::move(chosen));
    design.FilterIndex = int(names_.indexOf(selectedNameFilter())) + 1;
    return true;
}
