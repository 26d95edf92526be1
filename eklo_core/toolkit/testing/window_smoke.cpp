/*
 * Opens windows one at a time, checks that each is shown, large enough, on the screen, uncut and
 * not blank, and closes it again. smoke_test_window() compares the top-level windows before and
 * after the opener to find the new one, and check_and_close() runs the checks, either after the
 * opener returns or from a timer inside its modal loop. Separately, unlisted_window_classes()
 * reads header text to find window classes that no opener lists, so that a window left out of the
 * test shows up. source_folder() turns a source file's path into a folder for such a scan.
 */
#include "eklo_core/toolkit/testing/window_smoke.h"

#include "eklo_core/toolkit/testing/window_frame.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>

namespace eklo::toolkit::testing {

// typeid on the object gives its dynamic class, so this also works for classes without Q_OBJECT;
// window must not be null.
QString window_class_name(const QWidget *window) {
    const char *mangled = typeid(*window).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    const QString full = status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(mangled);
    // For eklo::toolkit::TaggedText the last :: is at 13, and mid(15) leaves TaggedText. A name
    // without :: gives mid(-1), which is the whole string.
    return full.mid(full.lastIndexOf(QLatin1String("::")) + (full.contains(QLatin1String("::")) ? 2 : 0));
}

namespace {

// Guarded: a window deleted by the opener must not hide a new one made at its address.
using WindowList = QList<QPointer<QWidget>>;

WindowList top_level_windows() {
    WindowList all;
    for (QWidget *w : QApplication::topLevelWidgets()) all << w;
    return all;
}

// Hidden windows are found too; check_and_close() shows them. The list in before has to be taken
// ahead of the opener, or the new window is skipped as an old one.
QWidget *new_window(const WindowList &before, const QString &window) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (before.contains(w) || !w->isWindow()) continue;
        if (window_class_name(w) == window || w->windowTitle() == window) return w;
    }
    return nullptr;
}

// A widget inside a scrolled area may lie beyond the window: the area scrolls it into view.
bool inside_scrolled_area(const QWidget *widget, const QWidget *window) {
    // Looks for an ancestor that is some area's viewport, so the area itself and its scroll bars
    // are still checked against the window's edges.
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
            area && area->viewport() == w)
            return true;
    return false;
}

// The shown widgets that reach past the window's left or right edge: a row of tools wider than
// its window, whose last tools cannot be reached.
QStringList cut_widgets(const QWidget *window) {
    QStringList cut;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window) || inside_scrolled_area(w, window)) continue;
        const QRect box(w->mapTo(window, QPoint(0, 0)), w->size());
        // QRect::right() is left + width - 1, hence the strict comparison: in a window 400 wide, a
        // widget 20 wide at 380 ends at 399 and fits, while one 21 wide ends at 400 and is cut.
        if (box.left() >= 0 && box.right() < window->width()) continue;
        QString name = window_class_name(w);
        if (const auto *button = qobject_cast<const QAbstractButton *>(w)) name += " \"" + button->text() + "\"";
        else if (const auto *label = qobject_cast<const QLabel *>(w)) name += " \"" + label->text() + "\"";
        cut << QStringLiteral("%1 at %2..%3").arg(name).arg(box.left()).arg(box.right());
    }
    return cut;
}

bool one_colour(const QImage &image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

void check_and_close(QWidget *window, const QString &name, bool size_given) {
    const std::string label = name.toStdString();
    if (!window->isVisible()) window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << label << " is not shown";
    QApplication::processEvents();
    // Has to come before the sizes are read, since framing and screen fitting can still change
    // them.
    const QRect frame = settled_frame_geometry(window);
    const QSize size = window->size();
    const QSize least = window->minimumSizeHint();
    const QSize wanted = window->sizeHint();
    if (least.isValid() && !size_given) {
        EXPECT_GE(size.width(), least.width()) << label << " is narrower than its content allows";
        EXPECT_GE(size.height(), least.height()) << label << " is lower than its content allows";
    }
    if (wanted.isValid()) {
        EXPECT_GE(window->maximumWidth(), wanted.width()) << label << " is pinned below the width it needs";
        EXPECT_GE(window->maximumHeight(), wanted.height()) << label << " is pinned below the height it needs";
    }
    const QScreen *screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    EXPECT_TRUE(area.isEmpty() || area.contains(frame))
        << label << " lies outside the screen: " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " on " << area.width() << "x" << area.height();
    const QStringList cut = cut_widgets(window);
    EXPECT_TRUE(cut.isEmpty()) << label << " is " << window->width() << " wide, and cuts "
                               << cut.mid(0, 6).join(", ").toStdString() << (cut.size() > 6 ? ", ..." : "");
    const QImage picture = window->grab().toImage();
    EXPECT_FALSE(one_colour(picture)) << label << " shows nothing but one colour";
    // To look at every window as a person would: EKLO_SCREENSHOT_DIR=/some/folder.
    if (const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !folder.isEmpty())
        picture.save(QDir(folder).filePath(
            QString(name).replace(QRegularExpression(QStringLiteral("[^\\w-]")), QStringLiteral("_")) +
            QStringLiteral(".png")));
    // close() may lead to the window's deletion, so afterwards it is looked at only through this
    // guarded pointer.
    QPointer<QWidget> alive(window);
    window->close();
    QApplication::processEvents();
    EXPECT_TRUE(!alive || !alive->isVisible()) << label << " stays open when closed";
    // processEvents() does not run deletions posted at its own loop level, so they are asked for
    // by type; otherwise a closed window could linger into the next window's check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void smoke_test_window(const WindowOpener &opener) {
    if (!opener.exempt_reason.isEmpty() || !opener.open) return;
    SCOPED_TRACE("window " + opener.window.toStdString());
    const WindowList before = top_level_windows();
    // A window that runs modally inside its opener is checked and closed from within that loop.
    bool checked = false;
    QTimer modal_check;
    // An interval of 0 fires whenever an event loop runs, including the one inside a modal exec()
    // that keeps open() from returning.
    modal_check.setInterval(0);
    QObject::connect(&modal_check, &QTimer::timeout, [&] {
        if (checked) return;
        if (QWidget *w = new_window(before, opener.window)) {
            // The flag is set and the timer stopped before the check because check_and_close()
            // runs the event loop itself, and a further tick would start a second check within the
            // first.
            checked = true;
            modal_check.stop();
            check_and_close(w, opener.window, !opener.given_size_reason.isEmpty());
        }
    });
    modal_check.start();
    opener.open();
    // A window that does not block is checked below instead, and a live timer would fire within
    // that check.
    modal_check.stop();
    if (checked) return;
    QWidget *window = new_window(before, opener.window);
    if (!window) {
        ADD_FAILURE() << "the opener made no new window " << opener.window.toStdString();
        return;
    }
    check_and_close(window, opener.window, !opener.given_size_reason.isEmpty());
}

void smoke_test_windows(const WindowOpeners &openers) {
    for (const WindowOpener &opener : openers.all()) smoke_test_window(opener);
}

namespace {

// The classes a header declares with their public base, and the headers it includes.
struct HeaderClasses {
    QList<std::pair<QString, QString>> classes; // name, base (without its namespace)
    QStringList includes;                       // paths of quoted includes that exist
};

// A quoted include resolved against the header's folder and each folder above it (the tree's
// includes are written from the source root).
QString resolve_include(const QString &header, const QString &include) {
    // For /src/lib/ui/a.h and the include lib/ui/b.h this tries /src/lib/ui/lib/ui/b.h, then
    // /src/lib/lib/ui/b.h, then /src/lib/ui/b.h. The nearest match wins; cdUp() fails at the root,
    // which ends the search with an empty string.
    QDir dir = QFileInfo(header).absoluteDir();
    do {
        if (QFileInfo::exists(dir.filePath(include))) return QDir::cleanPath(dir.filePath(include));
    } while (dir.cdUp());
    return QString();
}

HeaderClasses read_header(const QString &path) {
    // Only the first base is captured, without its namespace, and only if it is public: class
    // TaggedText : public QTextEdit, public QTextObjectInterface gives TaggedText and QTextEdit.
    // Structs and forward declarations do not match.
    static const QRegularExpression declaration(
        QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:[\w:]*::)?(\w+)\b)"));
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    HeaderClasses out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto match = declaration.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        out.classes.append({m.captured(1), m.captured(2)});
    }
    for (auto match = include.globalMatch(text); match.hasNext();) {
        const QString resolved = resolve_include(path, match.next().captured(1));
        if (!resolved.isEmpty()) out.includes << resolved;
    }
    return out;
}

} // namespace

// Works on bare class names, so classes of the same name in different namespaces share one entry.
// An empty result means that each window class found is listed and each folder holds a header.
QStringList unlisted_window_classes(const WindowOpeners &openers, const QStringList &folders) {
    // A window class derives from TopWindow, QDialog or QMainWindow, directly or through a window
    // class of these headers or of the headers they include (a stand-in tool window, a base window).
    QSet<QString> windows{QStringLiteral("TopWindow"), QStringLiteral("QDialog"), QStringLiteral("QMainWindow")};
    QMap<QString, QString> bases;
    QStringList declared; // of the folders' own headers, in order met
    QSet<QString> read;
    QStringList pending;
    for (const QString &folder : folders) {
        bool any_header = false;
        QDirIterator it(folder, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir::cleanPath(it.next());
            any_header = true;
            // Windows made only by tests are not the library's.
            if (path.contains(QLatin1String("/tests/")) || path.contains(QLatin1String("/testing/"))) continue;
            if (read.contains(path)) continue;
            read.insert(path);
            const HeaderClasses header = read_header(path);
            for (const auto &[name, base] : header.classes) {
                bases.insert(name, base);
                declared << name;
            }
            pending << header.includes;
        }
        // A wrong folder would otherwise yield no classes and pass unnoticed, so it is reported
        // through the same list.
        if (!any_header) declared << QStringLiteral("no headers under %1").arg(QDir::cleanPath(folder));
    }
    // The included headers, a few levels deep, only for the bases they declare.
    for (int depth = 0; depth < 4 && !pending.isEmpty(); ++depth) {
        // Each round reads the headers included by the round before, at most four levels in all;
        // the read set keeps include cycles from repeating.
        QStringList next;
        for (const QString &path : std::as_const(pending)) {
            if (read.contains(path)) continue;
            read.insert(path);
            const HeaderClasses header = read_header(path);
            for (const auto &[name, base] : header.classes)
                if (!bases.contains(name)) bases.insert(name, base);
            next << header.includes;
        }
        pending = next;
    }
    // Repeats until a pass adds nothing, as the map is ordered by name, not by descent. With A
    // derived from B and B from QDialog, the first pass adds B, the second adds A, and the third
    // ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = bases.cbegin(); it != bases.cend(); ++it)
            if (!windows.contains(it.key()) && windows.contains(it.value())) {
                windows.insert(it.key());
                grew = true;
            }
    }
    QStringList unlisted;
    for (const QString &name : std::as_const(declared)) {
        const bool missing_folder = name.startsWith(QLatin1String("no headers under "));
        if (!missing_folder && !windows.contains(name)) continue;
        if (!missing_folder && openers.lists(name)) continue;
        if (!unlisted.contains(name)) unlisted << name;
    }
    unlisted.sort();
    return unlisted;
}

QString source_folder(const char *file, const QString &relative) {
    QString path = QString::fromUtf8(file);
    // A relative path is resolved against the nearest folder, from the program's own upwards, that
    // holds CMakeCache.txt: with /work/build, the file ../tests/a.cpp lies in /work/tests, and a
    // relative of ../lib then gives /work/lib.
    if (QFileInfo(path).isRelative()) {
        QDir build(QCoreApplication::applicationDirPath());
        while (!build.exists(QStringLiteral("CMakeCache.txt")) && build.cdUp()) {
        }
        path = build.filePath(path);
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    return QDir::cleanPath(relative.isEmpty() ? folder.path() : folder.filePath(relative));
}

} // namespace eklo::toolkit::testing
