#include "model/ExternalViewExport.h"

#include "crs/CsHandler.h"
#include "model/HolmvarenExternalView.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Records what it was given and answers with a fixed result.
class RecordingFormat : public LoadSaveFormat<ExternalViewList>
{
public:
    explicit RecordingFormat(const LoadSaveResult &answer)
        : mAnswer(answer)
    {
    }

    LoadSaveResult save(LoadSaveOptions &options, const ExternalViewList &views) const override
    {
        path = options.fileName;
        progress = options.progress;
        coordinates = options.csHandler;
        count = views.size();
        return mAnswer;
    }
    LoadSaveResult load(LoadSaveOptions &, ExternalViewList &) const override { return mAnswer; }

    mutable QString path;
    mutable Approximator::Proxy *progress = nullptr;
    mutable std::shared_ptr<CsHandler> coordinates;
    mutable std::size_t count = 0;

private:
    LoadSaveResult mAnswer;
};

TEST(ExternalViewExportTest, SavesThroughTheFormatAndRaisesFailures)
{
    const CsHandler cs(QStringLiteral("m"), 1.0);
    const ExternalViewList views(2);

    auto format = std::make_shared<RecordingFormat>(LoadSaveResult{1, {"note"}});
    const LoadSaveResult result = saveExternalViews(format, views, "/tmp/x/metadata.json", nullptr, cs);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.messages, QStringList({"note"}));
    EXPECT_EQ(format->path, "/tmp/x/metadata.json");
    EXPECT_EQ(format->progress, nullptr);
    ASSERT_TRUE(format->coordinates);
    EXPECT_NE(format->coordinates.get(), &cs);
    EXPECT_EQ(format->count, 2u);

    auto failing = std::make_shared<RecordingFormat>(LoadSaveResult{4, {"Disk", "full"}});
    try {
        saveExternalViews(failing, views, "out.json", nullptr, cs);
        FAIL() << "no exception";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
}

} // namespace
