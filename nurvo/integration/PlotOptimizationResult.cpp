#include "nurvo/integration/PlotOptimizationResult.h"

#include "camera/mvg/image/ImageIo.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iostream>

std::vector<Eigen::Vector2i> optimizationPlotPoints(const OptimizationResult& result) {
  const std::vector<OptimizationResult::Entry>& e = result.entries;
  if (e.empty()) return {};
  const auto [low, high] = std::minmax_element(e.begin(), e.end(), [](const auto& a, const auto& b) {
    return a.objective < b.objective;
  });
  const float min = low->objective, max = high->objective;
  if (min == max) return {Eigen::Vector2i(50, 500), Eigen::Vector2i(1150, 500)};
  const int step = 1100 / int(e.size() + 1);
  std::vector<Eigen::Vector2i> points;
  for (std::size_t j = 0; j < e.size(); ++j) {
    const float y = 1000.f - ((e[j].objective - min) / (max - min) * 850.f + 50.f);
    points.emplace_back(step * int(j) + 50, int(y));
  }
  return points;
}

void plotOptimizationResult(const OptimizationResult& result, const std::string& path) {
  cv::Mat image(1000, 1200, CV_8UC1, cv::Scalar(255));
  if (result.entries.empty()) {
    std::cout << "No points to plot" << std::endl;
    return;
  }
  const std::vector<Eigen::Vector2i> points = optimizationPlotPoints(result);
  cv::line(image, cv::Point(25, 975), cv::Point(1175, 975), cv::Scalar(200), 4);
  cv::line(image, cv::Point(25, 25), cv::Point(25, 975), cv::Scalar(200), 4);
  for (const Eigen::Vector2i& p : points) cv::circle(image, cv::Point(p.x(), p.y()), 5, cv::Scalar(0), cv::FILLED);
  for (std::size_t j = 1; j < points.size(); ++j)
    cv::line(image, cv::Point(points[j - 1].x(), points[j - 1].y()), cv::Point(points[j].x(), points[j].y()),
             cv::Scalar(0), 2);
  mvg::image::Image<unsigned char> out(image.cols, image.rows);
  for (int y = 0; y < image.rows; ++y) std::copy_n(image.ptr<unsigned char>(y), image.cols, &out(y, 0));
  mvg::image::WriteImage(path, out);
}
