// SPDX-License-Identifier: MIT
// The icon files as the desktop and the program read them: the sizes the
// hicolor theme expects, the 16-colour MAINICON, that the files are what the
// icon script draws now, and that the SVG shows the same picture as the
// 256 pixel PNG. Qt's own PNG reader does the reading.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kHicolorSizes[] = {AH_ICON_SIZES};

QString IconDirectory() { return QStringLiteral(AH_ICON_DIRECTORY); }

QString HicolorFile(int size, const QString& root = IconDirectory()) {
    return QStringLiteral("%1/hicolor/%2x%2/apps/" AH_PACKAGE_NAME ".png").arg(root).arg(size);
}

QString SvgFile(const QString& root = IconDirectory()) { return root + QStringLiteral("/" AH_PACKAGE_NAME ".svg"); }

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a program to its end; the text of the failure, or empty.
QString RunToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000)) return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    }
    return {};
}

TEST(HicolorIconTest, EachSizeHoldsAnImageOfThatSizeOnATransparentCorner) {
    for (const int size : kHicolorSizes) {
        SCOPED_TRACE(size);
        const QImage image(HicolorFile(size));
        ASSERT_FALSE(image.isNull()) << HicolorFile(size).toStdString();
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The tile's rounded corners let the desktop show through.
        EXPECT_LT(qAlpha(image.pixel(0, 0)), 128);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

TEST(HicolorIconTest, NoStraySizes) {
    QSet<QString> expected;
    for (const int size : kHicolorSizes) expected.insert(QStringLiteral("%1x%1").arg(size));
    const QStringList found =
        QDir(IconDirectory() + QStringLiteral("/hicolor")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()), expected);
}

class MainIconTest : public ::testing::Test {
protected:
    const QImage image_{IconDirectory() + QStringLiteral("/MAINICON.png")};
};

TEST_F(MainIconTest, IsThirtyTwoPixelsWithSixteenColours) {
    ASSERT_FALSE(image_.isNull());
    EXPECT_EQ(image_.size(), QSize(32, 32));
    ASSERT_EQ(image_.format(), QImage::Format_Indexed8) << "a palette image";
    EXPECT_LE(image_.colorCount(), 16);
    for (int y = 0; y < image_.height(); ++y) {
        for (int x = 0; x < image_.width(); ++x) {
            ASSERT_LT(image_.pixelIndex(x, y), image_.colorCount()) << "every index names a palette entry";
        }
    }
}

// Only fully transparent or fully opaque pixels, as a 16-colour icon with its
// 1-bit mask has; the rounded corners are transparent.
TEST_F(MainIconTest, TransparencyIsAMask) {
    ASSERT_FALSE(image_.isNull());
    QSet<int> alphas;
    for (int y = 0; y < image_.height(); ++y) {
        for (int x = 0; x < image_.width(); ++x) alphas.insert(qAlpha(image_.pixel(x, y)));
    }
    EXPECT_EQ(alphas, QSet<int>({0, 255}));
    EXPECT_EQ(qAlpha(image_.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image_.pixel(16, 16)), 255);
}

TEST(IconFreshnessTest, CommittedFilesAreWhatTheScriptDraws) {
    const QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString failure =
        RunToEnd(QStringLiteral(AH_PYTHON), {IconDirectory() + QStringLiteral("/render.py"), out.path()});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    EXPECT_EQ(ReadAll(SvgFile(out.path())), ReadAll(SvgFile())) << "run render.py and commit its output";
    QStringList drawn, committed;
    for (const int size : kHicolorSizes) {
        drawn << HicolorFile(size, out.path());
        committed << HicolorFile(size);
    }
    drawn << out.filePath(QStringLiteral("MAINICON.png"));
    committed << IconDirectory() + QStringLiteral("/MAINICON.png");
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(committed[i].toStdString());
        const QImage now(drawn[i]);
        const QImage then(committed[i]);
        ASSERT_FALSE(now.isNull());
        ASSERT_FALSE(then.isNull());
        EXPECT_EQ(now.format(), then.format());
        EXPECT_EQ(now.colorTable(), then.colorTable());
        EXPECT_EQ(now.convertToFormat(QImage::Format_ARGB32), then.convertToFormat(QImage::Format_ARGB32))
            << "run render.py and commit its output";
    }
}

// What a desktop's SVG renderer makes of the scalable icon, against the
// 256 pixel picture, both premultiplied so that the colour of what is invisible does not count.
TEST(ScalableIconTest, SvgShowsTheSamePictureAsThe256PixelPng) {
    const QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString rendered = out.filePath(QStringLiteral("svg.png"));
    const QString failure =
        RunToEnd(QStringLiteral(AH_RSVG_CONVERT), {QStringLiteral("-w"), QStringLiteral("256"), QStringLiteral("-h"),
                                                   QStringLiteral("256"), QStringLiteral("-o"), rendered, SvgFile()});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QImage svg = QImage(rendered).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage png = QImage(HicolorFile(256)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(svg.size(), QSize(256, 256));
    ASSERT_EQ(png.size(), QSize(256, 256));
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < 256; ++y) {
        // The raw words: pixel() would undo the premultiplication.
        const auto* svgLine = reinterpret_cast<const QRgb*>(svg.constScanLine(y));
        const auto* pngLine = reinterpret_cast<const QRgb*>(png.constScanLine(y));
        for (int x = 0; x < 256; ++x) {
            const QRgb a = svgLine[x];
            const QRgb b = pngLine[x];
            const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                             std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            sum += difference;
            largest = std::max(largest, difference);
        }
    }
    // The two renderers place anti-aliased edges a little differently; a
    // wrong colour or a missing part of the tree shows far above this.
    EXPECT_LT(sum / (256 * 256), 2.0);
    EXPECT_LT(largest, 96);
}

} // namespace
