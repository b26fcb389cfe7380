#include "nurvo/PatchMatchModel.h"

#include "nurvo/View.h"

#include <Eigen/LU>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float kDegree = 0.017453292f;

Eigen::Matrix3f intrinsics(float f, float cx, float cy)
{
    Eigen::Matrix3f K;
    K << f, 0.f, cx, 0.f, f, cy, 0.f, 0.f, 1.f;
    return K;
}

// A source view displaced by `centre` from the reference, same K, no rotation.
std::shared_ptr<SrcView> shiftedSource(const Eigen::Matrix3f &K, const Eigen::Vector3f &centre, int width = 100,
                                       int height = 80)
{
    auto view = std::make_shared<SrcView>(width, height, K);
    view->t = -centre;
    view->updateProjection();
    return view;
}

TEST(PatchMatchModel, KnownAnswers)
{
    const NURVOOptions stage = NURVOOptions::stageValues();
    const NURVOOptions record;
    const nurvo::ModelConstants k(stage);
    const nurvo::ModelConstants kRecord(record);
    struct Case
    {
        const char *what;
        double value;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"visibility normalisation", k.MessageCalculator_VisibilityProbabilityNormalization, 1.3309497, 1e-6},
        {"colour-similarity normalisation", k.MessageCalculator_ColorSimilarityNormalization, 1.3888889, 1e-6},
        {"vis(1)", nurvo::MessageCalculator_visibilityProbability(k, 1.f), 1.3309497, 1e-6},
        {"filter threshold (stage)", nurvo::filterThreshold(k, stage), 0.5471698, 1e-6},
        {"filter threshold (record)", nurvo::filterThreshold(kRecord, record), 0.4320961, 1e-6},
        {"vis(-1)", nurvo::MessageCalculator_visibilityProbability(k, -1.f), 0.0051452, 2e-7},
        {"colour dispersion normalisation", k.PhotometricConsistency_ColorDispersionNormalization, 50.0, 1e-4},
        {"spatial dispersion normalisation", k.PhotometricConsistency_SpatialDispersionNormalization, 1.0 / 18.0,
         1e-7},
        {"triangulation prior 5 deg", nurvo::triangulationPrior(k, 5.f * kDegree), 1.0, 1e-6},
        {"triangulation prior 10 deg", nurvo::triangulationPrior(k, 10.f * kDegree), 1.0, 1e-6},
        {"triangulation prior 2.5 deg", nurvo::triangulationPrior(k, 2.5f * kDegree), 0.75, 1e-5},
        {"triangulation prior 0", nurvo::triangulationPrior(k, 0.f), 0.0, 1e-6},
        {"incident prior 0", nurvo::incidentPrior(k, 0.f), 1.0, 1e-7},
        {"incident prior pi/4", nurvo::incidentPrior(k, 0.7853982f), 0.6065307, 1e-6},
        {"perturbation sweep 0", nurvo::sweepPerturbation(1.f, 0, 0), 1.0, 1e-7},
        {"perturbation sweep 1", nurvo::sweepPerturbation(1.f, 0, 1), 0.8408964, 1e-6},
        {"perturbation sweep 2", nurvo::sweepPerturbation(1.f, 0, 2), 0.7071068, 1e-6},
        {"perturbation sweep 3", nurvo::sweepPerturbation(1.f, 0, 3), 0.5946036, 1e-6},
        {"perturbation sweep 4", nurvo::sweepPerturbation(1.f, 1, 0), 0.5, 1e-7},
        {"transition first sweep", nurvo::stateTransitionProbability(0, 4), 1.0, 0.0},
        {"transition last sweep", nurvo::stateTransitionProbability(15, 4), 1.0 / 16.0, 1e-7},
        {"switch probability", nurvo::kSwitchProbability, 0.0009999871, 1e-10},
        {"float draw rounding to 1", nurvo::uniformFloat(0xFFFFFFFFu), 0.99999994039535522, 0.0},
        {"float draw of 2^31", nurvo::uniformFloat(0x80000000u), 0.5, 0.0},
        {"double draw of all ones", nurvo::uniformDouble(0xFFFFFFFFu, 0xFFFFFFFFu), 0.99999999999999989, 0.0},
        {"double draw high word", nurvo::uniformDouble(0u, 0x80000000u), 0.5, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
}

TEST(PatchMatchModel, MessagesAndSelection)
{
    const nurvo::ModelConstants k(NURVOOptions::stageValues());
    // A similarity whose density equals that of an unseen pixel (0.5) leaves
    // a neutral message neutral.
    const float neutral = 1.f - std::sqrt(std::log(k.MessageCalculator_VisibilityProbabilityNormalization / 0.5f) /
                                          k.MessageCalculator_ColorSimilarityNormalization);
    EXPECT_NEAR(nurvo::MessageCalculator_forwardMessage(k, neutral, 0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(nurvo::MessageCalculator_backwardMessage(k, neutral, 0.5f), 0.5f, 1e-5f);
    // A perfect match raises both messages, a failed one lowers them.
    EXPECT_GT(nurvo::MessageCalculator_forwardMessage(k, 1.f, 0.5f), 0.7f);
    EXPECT_LT(nurvo::MessageCalculator_backwardMessage(k, -1.f, 0.5f), 0.02f);
    // Forward, hand computed: p1 = 0.999 * 0.8 + 0.001 * 0.2, p0 = 1 - p1, e = vis(1).
    const float p1 = 0.999f * 0.8f + nurvo::kSwitchProbability * 0.2f;
    const float e = k.MessageCalculator_VisibilityProbabilityNormalization;
    EXPECT_NEAR(nurvo::MessageCalculator_forwardMessage(k, 1.f, 0.8f), p1 * e / (p1 * e + 0.5f * (1.f - p1)), 1e-6f);

    EXPECT_FLOAT_EQ(nurvo::SelectionProbability(0.5f, 0.5f, 0.1f, 1.f), 0.5f);
    EXPECT_FLOAT_EQ(nurvo::SelectionProbability(0.9f, 0.9f, 0.3f, 0.f), 0.3f);
    EXPECT_NEAR(nurvo::SelectionProbability(0.8f, 0.5f, 0.f, 0.5f), 0.4f, 1e-6f);
}

TEST(PatchMatchModel, GeometricPriors)
{
    const nurvo::ModelConstants k(NURVOOptions::stageValues());
    const Eigen::Matrix3f K = intrinsics(100.f, 50.f, 40.f);
    const Eigen::Matrix3f Kinv = K.inverse();
    // Fronto-parallel plane at depth 10 seen from a sideways-shifted source of
    // the same K: the window maps to a (2w)^2 square, not (2w + 1)^2.
    const auto source = shiftedSource(K, Eigen::Vector3f(1.f, 0.f, 0.f));
    const Eigen::Vector3f n(0.f, 0.f, -1.f);
    const Eigen::Vector3f X = Kinv * Eigen::Vector3f(50.f, 40.f, 1.f) * 10.f;
    EXPECT_NEAR(nurvo::resolutionPrior(Kinv, *source, 50, 40, 5, n, n.dot(X)), 100.f / 121.f, 1e-4f);
    // Twice as far from the source: the footprint halves in size, a quarter in area.
    const auto farSource = shiftedSource(K, Eigen::Vector3f(0.f, 0.f, -10.f));
    EXPECT_NEAR(nurvo::resolutionPrior(Kinv, *farSource, 50, 40, 5, n, n.dot(X)), 25.f / 121.f, 1e-4f);

    // Triangulation angle of a point straight ahead seen from a source 1 unit
    // to the side at depth 10: atan(0.1).
    const Eigen::Vector3f ahead(0.f, 0.f, 10.f);
    EXPECT_NEAR(nurvo::triangulationAngle(ahead, Eigen::Vector3f(1.f, 0.f, 0.f)), std::atan(0.1f), 1e-6f);
    EXPECT_NEAR(nurvo::incidentAngle(ahead, n, Eigen::Vector3f(0.f, 0.f, 0.f)), 0.f, 1e-3f);
    EXPECT_NEAR(nurvo::incidentAngle(ahead, n, Eigen::Vector3f(10.f, 0.f, 0.f)), 0.7853982f, 1e-6f);
}

TEST(PatchMatchModel, RandomNormalsStayInTheirCones)
{
    std::mt19937 generator(5489u);
    const nurvo::RandomNormalGenerator random;
    const Eigen::Vector3f v = Eigen::Vector3f(0.2f, -0.1f, -1.f).normalized();
    float largest = 0.f;
    for (int i = 0; i < 2000; ++i) {
        const Eigen::Vector3f n = random(v, nurvo::kNormalLimitCos, generator);
        EXPECT_NEAR(n.norm(), 1.f, 1e-5f);
        EXPECT_GE(n.dot(v), nurvo::kNormalLimitCos - 1e-5f);
        // The first sweep's perturbation cone has a half-angle of 0.349 rad.
        const Eigen::Vector3f p = random.perturb(v, v, 1.f, generator);
        largest = std::max(largest, std::acos(std::min(1.f, p.dot(v))));
    }
    EXPECT_LE(largest, 0.3490658f + 1e-4f);
    EXPECT_GT(largest, 0.34f);

    // A perturbed normal beyond 80 degrees is folded back to 160 degrees minus its angle.
    const Eigen::Vector3f grazing = Eigen::Vector3f(std::sin(1.5f), 0.f, -std::cos(1.5f));
    for (int i = 0; i < 200; ++i) {
        const Eigen::Vector3f p = random.perturb(grazing, Eigen::Vector3f(0.f, 0.f, -1.f), 0.1f, generator);
        EXPECT_GE(p.dot(Eigen::Vector3f(0.f, 0.f, -1.f)), nurvo::kNormalLimitCos - 1e-5f);
    }

    const Eigen::Vector3f axes[] = {{0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f}, {0.3f, -0.5f, 0.2f}};
    for (const Eigen::Vector3f &a : axes)
        EXPECT_NEAR(nurvo::perpendicularTo(a).dot(a), 0.f, 1e-7f);
    // The cap of cosine 1 is its axis; u2 = 0 puts the normal on the rim.
    EXPECT_NEAR((nurvo::RandomNormalGenerator::fromUniforms(v, 1.f, 0.3f, 0.7f) - v).norm(), 0.f, 1e-6f);
    EXPECT_NEAR(nurvo::RandomNormalGenerator::fromUniforms(v, 0.5f, 0.3f, 0.f).dot(v), 0.5f, 1e-6f);

    // The perturbed depth is uniform in [(1 - p) d, (1 + p) d).
    const nurvo::RandomDepthGenerator depth;
    for (int i = 0; i < 500; ++i) {
        const float d = depth.perturb(4.f, 1.f, generator);
        EXPECT_GE(d, 0.f);
        EXPECT_LT(d, 8.f);
    }
}

TEST(PatchMatchModel, PropagatedDepth)
{
    const Eigen::Matrix3f Kinv = intrinsics(100.f, 50.f, 40.f).inverse();
    // A fronto-parallel plane keeps its depth.
    EXPECT_NEAR(nurvo::propagateDepth(Kinv, 31, 20, 30, 20, 7.f, Eigen::Vector3f(0.f, 0.f, -1.f)), 7.f, 1e-5f);
    // The plane z = 10 + 0.5 x (normal (0.5, 0, -1)): exact depth at the next pixel.
    const Eigen::Vector3f n = Eigen::Vector3f(0.5f, 0.f, -1.f).normalized();
    const auto depthAt = [&](int x, int y) {
        const Eigen::Vector3f r = Kinv * Eigen::Vector3f(float(x), float(y), 1.f);
        return 10.f / (r.z() - 0.5f * r.x());
    };
    EXPECT_NEAR(nurvo::propagateDepth(Kinv, 61, 20, 60, 20, depthAt(60, 20), n), depthAt(61, 20), 1e-4f);
    // A plane containing the ray gives no positive depth: the previous depth stays.
    EXPECT_EQ(nurvo::propagateDepth(Kinv, 61, 20, 60, 20, 5.f, Eigen::Vector3f(0.f, 1.f, 0.f)), 5.f);
}

TEST(PatchMatchModel, BilinearSamplesAndSimilarity)
{
    Image<float> image(4, 3, true, 0.f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image(y, x) = float(x + 10 * y);
    EXPECT_FLOAT_EQ(nurvo::sampleBilinear(image, 1.5f, 0.5f), 6.5f);
    // At the last column only the inside neighbours count, renormalised.
    EXPECT_FLOAT_EQ(nurvo::sampleBilinear(image, 3.5f, 1.f), 13.f);
    // Too little of the footprint inside: 0.
    EXPECT_FLOAT_EQ(nurvo::sampleBilinear(image, 3.9f, 2.9f), 0.f);
    EXPECT_FLOAT_EQ(nurvo::sampleBilinear(image, -5.f, 1.f), 0.f);

    // A textured reference seen by a source shifted one pixel's worth: the
    // true plane correlates perfectly, a point projected outside gives -1.
    const Eigen::Matrix3f K = intrinsics(100.f, 20.f, 20.f);
    RefView ref(40, 40, K);
    ref.image.resize(40, 40);
    std::mt19937 generator(7u);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ref.image(y, x) = nurvo::uniformFloat(generator);
    const auto source = shiftedSource(K, Eigen::Vector3f(0.1f, 0.f, 0.f), 40, 40);
    source->image.resize(40, 40, true, 0.f);
    for (int y = 0; y < 40; ++y)
        for (int x = 1; x < 40; ++x)
            source->image(y, x - 1) = ref.image(y, x); // depth 10: 0.1 units = 1 pixel
    const nurvo::ModelConstants k(NURVOOptions::stageValues());
    nurvo::WindowWeights window;
    window.compute(k, ref.image, 20, 20, 5);
    float sum = 0.f, sumSquares = 0.f;
    for (std::size_t i = 0; i < window.weights.size(); ++i) {
        sum += window.weights[i] * window.intensities[i];
        sumSquares += window.weights[i] * window.intensities[i] * window.intensities[i];
    }
    const float mean = sum / window.sum, meanSquares = sumSquares / window.sum;
    const Eigen::Vector3f n(0.f, 0.f, -1.f);
    EXPECT_NEAR(nurvo::computeColorSimilarity(ref.Kinv, window, mean, meanSquares, 20, 20, 10.f, n, *source), 1.f,
                1e-4f);
    EXPECT_LT(nurvo::computeColorSimilarity(ref.Kinv, window, mean, meanSquares, 20, 20, 5.f, n, *source), 0.5f);
    EXPECT_EQ(nurvo::computeColorSimilarity(ref.Kinv, window, mean, meanSquares, 20, 20, -10.f, n, *source), -1.f);
    const auto farAway = shiftedSource(K, Eigen::Vector3f(50.f, 0.f, 0.f), 40, 40);
    farAway->image = source->image;
    EXPECT_EQ(nurvo::computeColorSimilarity(ref.Kinv, window, mean, meanSquares, 20, 20, 10.f, n, *farAway), -1.f);
    // A flat reference window has no variance: -1.
    Image<float> flat(40, 40, true, 0.5f);
    window.compute(k, flat, 20, 20, 5);
    EXPECT_EQ(nurvo::computeColorSimilarity(ref.Kinv, window, 0.5f, 0.25f, 20, 20, 10.f, n, *source), -1.f);
}

TEST(PatchMatchModel, SamplingAndChoice)
{
    const std::vector<double> cumulative = {0.25, 0.25, 0.75, 1.0};
    EXPECT_EQ(nurvo::drawSource(cumulative, 0.0), 0);
    EXPECT_EQ(nurvo::drawSource(cumulative, 0.25), 0);
    EXPECT_EQ(nurvo::drawSource(cumulative, 0.2500001), 2);
    EXPECT_EQ(nurvo::drawSource(cumulative, 0.99), 3);

    std::vector<double> scratch;
    std::vector<float> scores;
    std::mt19937 generator(5489u);
    // Ties keep the lower candidate, so the current hypothesis stays.
    EXPECT_EQ(nurvo::bestHypothesis({0.5f, 0.5f}, 15, 7, generator, [](int, int) { return 0.3f; }, scratch, scores),
              0);
    EXPECT_EQ(nurvo::bestHypothesis({0.5f, 0.5f}, 15, 7, generator,
                                    [](int, int h) { return h == 2 || h == 5 ? 0.9f : 0.1f; }, scratch, scores),
              2);
    // No samples: candidate 0 wins whatever the scores.
    EXPECT_EQ(nurvo::bestHypothesis({1.f}, 0, 7, generator, [](int, int h) { return float(h); }, scratch, scores), 0);
    // All weights 0, or one source: every sample draws source 0.
    for (const std::vector<float> &weights : {std::vector<float>{0.f, 0.f, 0.f}, std::vector<float>{0.7f}}) {
        int draws = 0;
        nurvo::bestHypothesis(weights, 15, 7, generator,
                              [&](int s, int h) {
                                  if (h == 0) {
                                      EXPECT_EQ(s, 0);
                                      ++draws;
                                  }
                                  return 0.f;
                              },
                              scratch, scores);
        EXPECT_EQ(draws, 15);
    }
    // Every draw takes two outputs of the generator.
    std::mt19937 a(11u), b(11u);
    nurvo::bestHypothesis({0.2f, 0.8f}, 5, 7, a, [](int, int) { return 0.f; }, scratch, scores);
    b.discard(10);
    EXPECT_EQ(a(), b());
}

} // namespace
