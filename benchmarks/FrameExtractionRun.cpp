// Frame extraction for frame_extraction_vs_ffmpeg.sh.
//   korvenda_frame_extraction_run video PATH FRAMES WIDTH HEIGHT
//     writes a synthetic flight over a blob texture (MPEG-4 Part 2, QuickTime);
//   korvenda_frame_extraction_run extract PATH nth|smart THREADS OUTDIR
//     extracts every 10th frame or by smart selection and prints
//     "frames_read N written N seconds S fps F".
#include "align/extraction/FrameStrategies.h"
#include "align/extraction/ImageExtractor.h"
#include "align/extraction/SmartController.h"
#include "align/extraction/SmartScores.h"
#include "tests/align/SyntheticVideo.h"

#include <opencv2/imgproc.hpp>
#include <tbb/global_control.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

cv::Mat blobTexture(int width, int height)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.f, 1.f);
    cv::Mat texture(height, width, CV_32F, cv::Scalar(0));
    for (int scale : {4, 12, 32}) {
        cv::Mat noise(height / scale + 2, width / scale + 2, CV_32F);
        for (int y = 0; y < noise.rows; ++y)
            for (int x = 0; x < noise.cols; ++x)
                noise.at<float>(y, x) = value(random);
        cv::Mat large;
        cv::resize(noise, large, cv::Size(), scale, scale, cv::INTER_CUBIC);
        texture += large(cv::Rect(0, 0, width, height));
    }
    cv::Mat bytes, colour;
    texture.convertTo(bytes, CV_8U, 255.0 / 3.0);
    cv::cvtColor(bytes, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

int usage()
{
    std::fprintf(stderr, "usage: korvenda_frame_extraction_run video PATH FRAMES WIDTH HEIGHT\n"
                         "       korvenda_frame_extraction_run extract PATH nth|smart THREADS OUTDIR\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && QString::fromUtf8(argv[1]) == QLatin1String("video")) {
        SyntheticVideo video;
        video.format = "mov";
        video.frames = std::atoi(argv[3]);
        video.width = std::atoi(argv[4]);
        video.height = std::atoi(argv[5]);
        video.rateNumerator = 30;
        video.rateDenominator = 1;
        const int step = video.width / 40; // 0.8 overlap every 8 frames
        const cv::Mat ground = blobTexture(video.width + step * video.frames, video.height);
        video.frame = [&](int i) { return ground(cv::Rect(step * i, 0, video.width, video.height)).clone(); };
        video.write(QString::fromUtf8(argv[2]));
        return 0;
    }
    if (argc != 6 || QString::fromUtf8(argv[1]) != QLatin1String("extract"))
        return usage();
    const int threads = std::atoi(argv[4]);
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    using namespace ImageExtraction;
    ImageExtractor extractor;
    std::shared_ptr<ImageExtractorStrategy> strategy;
    if (QString::fromUtf8(argv[3]) == QLatin1String("smart")) {
        strategy = std::make_shared<Smart>(SmartAlgorithm::defaultParameters);
    } else {
        auto nth = std::make_shared<NthFrame>();
        nth->setN(10);
        strategy = nth;
    }
    extractor.setStrategy(strategy);
    const VideoInfo info = extractor.open(QString::fromUtf8(argv[2]));
    if (!info.valid)
        return 1;
    extractor.setOutputDirectory(QString::fromUtf8(argv[5]));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<FrameData> frames = extractor.run(nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames_read %d written %zu seconds %.3f fps %.2f\n", info.frameCount, frames.size(), seconds,
                info.frameCount / seconds);
    return 0;
}
