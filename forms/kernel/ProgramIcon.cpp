// SPDX-License-Identifier: MIT
#include "forms/kernel/ProgramIcon.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QPixmap>
#include <QTimer>

#include <system_error>
#include <utility>
#include <vector>

namespace forms {

namespace {

// Keeps the list of picture paths and builds an icon from it, either at once or split over two
// threads: a worker decodes the files to QImage, then a queued call makes the pixmaps and sets the
// icon in the loop's thread. SetProgramIcon has to come before Start, which returns early on an
// empty list.
QStringList& PictureFiles() {
    static QStringList files;
    return files;
}

// Read as PNG outright: letting Qt guess the format loads its image plugins.
QImage Picture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Pictures are images, not pixmaps, until they reach the window thread:
// only it may make pixmaps.
std::vector<QImage> Pictures(const QStringList& files) {
    std::vector<QImage> pictures;
    for (const QString& file : files) {
        if (QImage picture = Picture(file); !picture.isNull()) pictures.push_back(std::move(picture));
    }
    return pictures;
}

QIcon IconOf(const std::vector<QImage>& pictures) {
    QIcon icon;
    for (const QImage& picture : pictures) icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

void Give(const std::vector<QImage>& pictures) {
    // With no readable picture the application's icon is left as it is.
    if (!pictures.empty()) QApplication::setWindowIcon(IconOf(pictures));
}

} // namespace

void SetProgramIcon(const QStringList& pictureFiles) { PictureFiles() = pictureFiles; }

QIcon ReadProgramIcon() { return IconOf(Pictures(PictureFiles())); }

IconReader::~IconReader() {
    if (thread_.joinable()) thread_.join();
}

void IconReader::Start(QObject* loop) {
    if (!QApplication::windowIcon().isNull() || PictureFiles().isEmpty()) return;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (thread_.joinable()) thread_.join();
    // The worker gets its own copy, so it never touches the static list.
    const QStringList files = PictureFiles();
    try {
        thread_ = std::thread([loop, files] {
            // The capture's initializer decodes the files on the worker; only Give runs in the
            // loop's thread.
            QMetaObject::invokeMethod(
                loop, [pictures = Pictures(files)] { Give(pictures); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        QTimer::singleShot(0, loop, [files] { Give(Pictures(files)); });
    }
}

} // namespace forms
