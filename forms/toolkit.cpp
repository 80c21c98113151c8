#include "toolkit.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

TApplication* Application = nullptr;

int Scaled(int designPixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
    return (designPixels * dpi + 60) / 120;
}

void SetDesignGeometry(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
}

void SetDesignWindowGeometry(QWidget* window, int left, int top, int outerWidth, int outerHeight) {
    // Qt places a window by its frame but sizes it by its inside.
    window->move(Scaled(left), Scaled(top));
    window->resize(Scaled(outerWidth - 2 * DesignFrameWidth),
                   Scaled(outerHeight - 2 * DesignFrameWidth - DesignCaptionHeight));
}

QFont DesignFont(const QString& family, int characterHeight) {
    QFont font(family);
    font.setPixelSize(Scaled(characterHeight));
    return font;
}

QString ApplicationTitle(const QString& programFile) {
    QString name = QFileInfo(programFile).fileName();
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(applicationFilePath())) {
    Application = this;
    // The windows are designed in fonts of another system; use metric-compatible ones where
    // those are missing.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

TApplication::~TApplication() {
    while (!forms_.empty()) {
        forms_.pop_back();
    }
    Application = nullptr;
}

void TApplication::ShowException(std::string_view message) {
    QMessageBox box(QMessageBox::Critical, title_, QString::fromStdString(WithFinalPoint(message)),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Qt's own file dialog, the same on every desktop, with the default extension of this program:
// a typed name without extension that does not exist is taken with it where that file exists.
class TOpenDialog::FileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    QString extension;
    QString withExtension; // the file so chosen, if any

  protected:
    void accept() override {
        withExtension.clear();
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !extension.isEmpty()) {
            const QFileInfo typed(files.front());
            const QFileInfo completed(files.front() + u'.' + extension);
            if (!typed.exists() && typed.suffix().isEmpty() && completed.isFile()) {
                withExtension = completed.absoluteFilePath();
                // QFileDialog's own accept would look for the name as typed and refuse it.
                QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
                return;
            }
        }
        QFileDialog::accept();
    }
};

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

void TOpenDialog::Make() {
    dialog_ = new FileDialog(owner_);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setSizeGripEnabled(true);

    // "Name|patterns|Name|patterns": the names are shown as they are; the patterns, separated by
    // ";", are matched, with *.* standing for every file as users of the filter expect.
    const QStringList parts = Filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        names_.append(parts[i]);
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        patterns.replaceInStrings(QStringLiteral("*.*"), QStringLiteral("*"));
        patterns_.push_back(patterns);
    }
    dialog_->setNameFilters(names_);
    connect(dialog_, &QFileDialog::filterSelected, this,
            [this](const QString& name) { ApplyPatterns(int(names_.indexOf(name))); });

    // Only the part after "*." of an extension such as "*.txt" is ever appended.
    QString extension = DefaultExt;
    if (extension.startsWith(u'*')) {
        extension.remove(0, 1);
    }
    if (extension.startsWith(u'.')) {
        extension.remove(0, 1);
    }
    dialog_->extension = extension;
}

// The dialog would match the patterns in the names literally, where *.* wants a point; its file
// list gets the patterns as meant instead.
void TOpenDialog::ApplyPatterns(int index) {
    if (index < 0 || index >= int(patterns_.size())) {
        return;
    }
    if (auto* model = dialog_->findChild<QFileSystemModel*>()) {
        model->setNameFilters(patterns_[std::size_t(index)]);
    }
}

bool TOpenDialog::Execute() {
    if (dialog_ == nullptr) {
        Make();
    }
    if (!names_.isEmpty()) {
        const int index = std::clamp(FilterIndex, 1, int(names_.size())) - 1;
        dialog_->selectNameFilter(names_[index]);
        ApplyPatterns(index);
    }
    // The last file chosen, as long as its folder is still there.
    if (!FileName.isEmpty() && QFileInfo(FileName).dir().exists()) {
        dialog_->selectFile(FileName);
    }
    if (dialog_->exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList files = dialog_->selectedFiles();
    if (!dialog_->withExtension.isEmpty()) {
        FileName = dialog_->withExtension;
    } else if (!files.isEmpty()) {
        FileName = files.front();
    } else {
        return false;
    }
    FilterIndex = int(names_.indexOf(dialog_->selectedNameFilter())) + 1;
    return true;
}

QFileDialog* TOpenDialog::Dialog() const {
    return dialog_;
}
