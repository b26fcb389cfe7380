#include "model/ImageUtils.h"

#include <QDebug>
#include <QVector>

#include <opencv2/core.hpp>

#include <stdexcept>

namespace {

const QVector<QRgb> &greyTable()
{
    static const QVector<QRgb> table = [] {
        QVector<QRgb> colours(256);
        for (int i = 0; i < 256; ++i)
            colours[i] = qRgb(i, i, i);
        return colours;
    }();
    return table;
}

cv::Mat view(const QImage &image, int type)
{
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar *>(image.constBits()),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

} // namespace

QImage ImageUtils::cvMatToQImage(const cv::Mat &mat)
{
    const auto step = static_cast<int>(mat.step[0]);
    switch (mat.type()) {
    case CV_8UC4:
        return QImage(mat.data, mat.cols, mat.rows, step, QImage::Format_ARGB32).copy();
    case CV_8UC3:
        return QImage(mat.data, mat.cols, mat.rows, step, QImage::Format_RGB888).rgbSwapped();
    case CV_8UC1: {
        QImage image(mat.data, mat.cols, mat.rows, step, QImage::Format_Indexed8);
        image.setColorTable(greyTable());
        return image.copy();
    }
    default:
        qWarning() << "ImageUtils::cvMatToQImage() - cv::Mat image type not handled in switch:" << mat.type()
                   << "depth: " << (mat.type() & 7) << "channels: " << mat.channels();
        return QImage();
    }
}

cv::Mat QImageToCvMat(const QImage &image, bool deepCopy)
{
    switch (image.format()) {
    case QImage::Format_Indexed8:
        return deepCopy ? view(image, CV_8UC1).clone() : view(image, CV_8UC1);
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return deepCopy ? view(image, CV_8UC4).clone() : view(image, CV_8UC4);
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888: {
        const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
        return view(converted, CV_8UC4).clone();
    }
    case QImage::Format_RGB888: {
        if (!deepCopy)
            qWarning() << "QImageToCvMat() - the conversion requires cloning because a temporary image is used";
        const QImage swapped = image.rgbSwapped();
        return view(swapped, CV_8UC3).clone();
    }
    default:
        throw std::runtime_error("Unsupported image format");
    }
}
