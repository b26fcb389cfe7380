#include "camera/ImageUtils.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QDebug>
#include <QVector>

#include <stdexcept>

namespace ImageUtils {

QImage cvMatToQImage(const cv::Mat &mat)
{
    switch (mat.type()) {
    case CV_8UC4: {
        QImage image(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_ARGB32);
        return image.copy();
    }
    case CV_8UC3: {
        QImage image(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB888);
        return image.rgbSwapped();
    }
    case CV_8UC1: {
        static const QVector<QRgb> greys = [] {
            QVector<QRgb> table(256);
            for (int i = 0; i < 256; ++i)
                table[i] = qRgb(i, i, i);
            return table;
        }();
        QImage image(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_Indexed8);
        image.setColorTable(greys);
        return image.copy();
    }
    default:
        qWarning() << "ImageUtils::cvMatToQImage() - cv::Mat image type not handled in switch:" << mat.depth()
                   << mat.channels();
        return QImage();
    }
}

} // namespace ImageUtils

cv::Mat QImageToCvMat(const QImage &image, bool clone)
{
    switch (image.format()) {
    case QImage::Format_Indexed8: {
        cv::Mat mat(image.height(), image.width(), CV_8UC1, const_cast<uchar *>(image.bits()),
                    std::size_t(image.bytesPerLine()));
        return clone ? mat.clone() : mat;
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        cv::Mat mat(image.height(), image.width(), CV_8UC4, const_cast<uchar *>(image.bits()),
                    std::size_t(image.bytesPerLine()));
        return clone ? mat.clone() : mat;
    }
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888: {
        const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
        return cv::Mat(converted.height(), converted.width(), CV_8UC4, const_cast<uchar *>(converted.bits()),
                       std::size_t(converted.bytesPerLine()))
            .clone();
    }
    case QImage::Format_RGB888: {
        const QImage swapped = image.rgbSwapped();
        return cv::Mat(swapped.height(), swapped.width(), CV_8UC3, const_cast<uchar *>(swapped.bits()),
                       std::size_t(swapped.bytesPerLine()))
            .clone();
    }
    default:
        throw std::runtime_error("Unsupported image format");
    }
}
