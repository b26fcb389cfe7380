#include "io/base/DataOutput.h"

#include "io/base/CachingEncoder.h"
#include "io/base/CommitableOutput.h"
#include "io/base/ContainerFormat.h"
#include "io/base/FrameStreams.h"

namespace HolmvarenAvro {
namespace {

// Adds fixed amounts per operation to an estimate; writes nothing.
class CounterEncoder : public avro::Encoder
{
public:
    explicit CounterEncoder(uint64_t *estimate)
        : mEstimate(estimate)
    {
    }

    void init(avro::OutputStream &) override {}
    void flush() override {}
    int64_t byteCount() const override { return static_cast<int64_t>(*mEstimate); }
    void encodeNull() override {}
    void encodeBool(bool) override { *mEstimate += 1; }
    void encodeInt(int32_t) override { *mEstimate += 3; }
    void encodeLong(int64_t) override { *mEstimate += 5; }
    void encodeFloat(float) override { *mEstimate += 4; }
    void encodeDouble(double) override { *mEstimate += 8; }
    void encodeString(const std::string &s) override { *mEstimate += 8 + s.size(); }
    void encodeBytes(const uint8_t *, size_t len) override { *mEstimate += 8 + len; }
    void encodeFixed(const uint8_t *, size_t len) override { *mEstimate += len; }
    void encodeEnum(size_t) override { *mEstimate += 8; }
    void arrayStart() override {}
    void arrayEnd() override { *mEstimate += 8; }
    void mapStart() override {}
    void mapEnd() override { *mEstimate += 8; }
    void setItemCount(size_t) override { *mEstimate += 8; }
    void startItem() override {}
    void encodeUnionIndex(size_t) override { *mEstimate += 8; }
    void encodeFloats(const float *, size_t items, size_t width, size_t) override { *mEstimate += 4 * items * width; }
    void encodeDoubles(const double *, size_t count) override { *mEstimate += 8 * count; }
    void encodeFixeds(size_t size, const uint8_t *, size_t count) override { *mEstimate += size * count; }
    void encodeInts(const int32_t *, size_t count) override { *mEstimate += 3 * count; }
    void encodeBools(const uint8_t *, size_t count) override { *mEstimate += count; }

private:
    uint64_t *mEstimate;
};

} // namespace

DataOutputBase::DataOutputBase(std::unique_ptr<avro::OutputStream> stream, const avro::ValidSchema &schema,
                               std::shared_ptr<avro::Encoder> encoder)
    : mSchema(schema)
    , mEncoder(std::move(encoder))
    , mStream(makeFrameOutputStream(std::move(stream)))
{
    const std::string json = mSchema.toJson(false);
    mMetadata[kSchemaKey] = std::vector<uint8_t>(json.begin(), json.end());
    writeHeader();
}

DataOutputBase::~DataOutputBase()
{
    try {
        cancel();
    } catch (...) {
    }
}

void DataOutputBase::writeHeader()
{
    mEncoder->init(*mStream);
    mEncoder->encodeFixed(kMagic, sizeof(kMagic));
    mEncoder->mapStart();
    if (!mMetadata.empty()) {
        mEncoder->setItemCount(mMetadata.size());
        for (const auto &entry : mMetadata) {
            mEncoder->startItem();
            mEncoder->encodeString(entry.first);
            mEncoder->encodeBytes(entry.second);
        }
    }
    mEncoder->mapEnd();
    mEncoder->flush();
}

std::shared_ptr<CachingEncoder> DataOutputBase::encoder()
{
    return makeCachingEncoder(mEncoder);
}

void DataOutputBase::commit()
{
    if (!mStream)
        return;
    // Released whatever happens: a failed commit is never repeated.
    const std::unique_ptr<avro::OutputStream> stream = std::move(mStream);
    mEncoder->flush();
    if (auto *commitable = dynamic_cast<CommitableOutput *>(stream.get()))
        commitable->commit();
}

void DataOutputBase::cancel()
{
    if (!mStream)
        return;
    const std::unique_ptr<avro::OutputStream> stream = std::move(mStream);
    if (auto *commitable = dynamic_cast<CommitableOutput *>(stream.get()))
        commitable->cancel();
}

DataFileWriter::DataFileWriter(std::unique_ptr<avro::OutputStream> stream, const avro::ValidSchema &schema)
    : DataOutputBase(std::move(stream), schema, avro::binaryEncoder())
{
}

DataOutputCounter::DataOutputCounter(const avro::ValidSchema &schema)
    : DataOutputCounter(schema, std::make_shared<uint64_t>(0))
{
}

DataOutputCounter::DataOutputCounter(const avro::ValidSchema &schema, std::shared_ptr<uint64_t> estimate)
    : DataOutputBase(makeNullOutputStream(), schema, std::make_shared<CounterEncoder>(estimate.get()))
    , mEstimate(std::move(estimate))
{
}

} // namespace HolmvarenAvro
