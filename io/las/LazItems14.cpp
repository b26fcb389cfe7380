#include "io/las/LazItems14.h"

#include "io/las/LasBytes.h"

#include <algorithm>
#include <cstring>

namespace las::laz {

namespace {

using bytes::get;
using bytes::put;

// Context of the x/y differences by (number of returns, return number).
constexpr std::uint8_t ReturnMap6[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3}, {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5}, {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5},
};

// Context of the height: how far the return is from the last one, up to 7.
std::uint32_t returnLevel(std::uint32_t n, std::uint32_t r) { return std::min<std::uint32_t>(n > r ? n - r : r - n, 7); }

std::uint32_t evenBelow(std::uint32_t k, std::uint32_t cap) { return k < cap ? (k & ~1u) : cap; }

// A layer's stream, or none when the layer is empty.
struct Layer
{
    Decoder decoder;
    bool present = false;

    void start(const std::uint8_t *data, std::uint32_t size)
    {
        present = size > 0;
        if (present)
            decoder.start(data, data + size);
    }
};

// The fields of a format 6 record.
struct Point14
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::uint16_t intensity = 0;
    std::uint32_t returnNumber = 0;
    std::uint32_t returns = 0;
    // Bits 0-3 class flags, 4 scan direction, 5 edge of flight line.
    std::uint32_t flags = 0;
    std::uint32_t channel = 0;
    std::uint8_t classification = 0;
    std::uint8_t userData = 0;
    std::int16_t scanAngle = 0;
    std::uint16_t pointSource = 0;
    std::int64_t gpsTime = 0;
    bool gpsChanged = false;

    void unpack(const std::uint8_t *item)
    {
        const char *r = reinterpret_cast<const char *>(item);
        x = get<std::int32_t>(r);
        y = get<std::int32_t>(r + 4);
        z = get<std::int32_t>(r + 8);
        intensity = get<std::uint16_t>(r + 12);
        returnNumber = item[14] & 15;
        returns = item[14] >> 4;
        flags = (item[15] & 15) | ((item[15] >> 2) & 0x30);
        channel = (item[15] >> 4) & 3;
        classification = item[16];
        userData = item[17];
        scanAngle = get<std::int16_t>(r + 18);
        pointSource = get<std::uint16_t>(r + 20);
        gpsTime = get<std::int64_t>(r + 22);
        gpsChanged = false;
    }
    void pack(std::uint8_t *item) const
    {
        char *r = reinterpret_cast<char *>(item);
        put<std::int32_t>(r, x);
        put<std::int32_t>(r + 4, y);
        put<std::int32_t>(r + 8, z);
        put<std::uint16_t>(r + 12, intensity);
        item[14] = static_cast<std::uint8_t>(returnNumber | (returns << 4));
        item[15] = static_cast<std::uint8_t>((flags & 15) | (channel << 4) | ((flags & 0x30) << 2));
        item[16] = classification;
        item[17] = userData;
        put<std::int16_t>(r + 18, scanAngle);
        put<std::uint16_t>(r + 20, pointSource);
        put<std::int64_t>(r + 22, gpsTime);
    }
};

enum Layer14 { ReturnsXY, Z, Classification, Flags, Intensity, ScanAngle, UserData, PointSource, GpsTime, Layers14 };

// The models of one scanner channel.
struct Context14
{
    bool used = false;
    Point14 last;
    SymbolModel changed[8];
    SymbolModel channel{3, true};
    LazyModels numberOfReturns{16, 16, true};
    LazyModels returnNumber{16, 16, true};
    SymbolModel returnNumberGpsSame{13, true};
    IntegerCoder dx{32, 2, true};
    IntegerCoder dy{32, 22, true};
    IntegerCoder z{32, 20, true};
    LazyModels classification{64, 256, true};
    LazyModels flags{64, 64, true};
    LazyModels userData{64, 256, true};
    IntegerCoder intensity{16, 4, true};
    IntegerCoder scanAngle{16, 2, true};
    IntegerCoder pointSource{16, 1, true};
    GpsTimeCodec gps{true, true};
    Median5 xDiff[12];
    Median5 yDiff[12];
    std::int32_t lastZ[8] = {};
    std::uint16_t lastIntensity[8] = {};

    Context14() : changed{{128, true}, {128, true}, {128, true}, {128, true}, {128, true}, {128, true}, {128, true}, {128, true}} {}

    void start(const Point14 &from)
    {
        for (SymbolModel &m : changed)
            m.reset();
        channel.reset();
        numberOfReturns.reset();
        returnNumber.reset();
        returnNumberGpsSame.reset();
        dx.reset();
        dy.reset();
        z.reset();
        classification.reset();
        flags.reset();
        userData.reset();
        intensity.reset();
        scanAngle.reset();
        pointSource.reset();
        gps.start(from.gpsTime);
        for (int i = 0; i < 12; ++i) {
            xDiff[i].reset();
            yDiff[i].reset();
        }
        std::fill(std::begin(lastZ), std::end(lastZ), from.z);
        std::fill(std::begin(lastIntensity), std::end(lastIntensity), from.intensity);
        last = from;
        last.gpsChanged = false;
        used = true;
    }
};

class Point14Decoder : public LayeredItemDecoder
{
public:
    std::size_t layerCount() const override { return Layers14; }

    void setLayers(const std::uint8_t *data, const std::uint32_t *sizes) override
    {
        for (int i = 0; i < Layers14; ++i) {
            mLayers[i].start(data, sizes[i]);
            data += sizes[i];
        }
    }

    void start(const std::uint8_t *item, std::uint32_t &context) override
    {
        Point14 first;
        first.unpack(item);
        for (auto &c : mContexts)
            if (c)
                c->used = false;
        mCurrent = first.channel;
        context = mCurrent;
        startContext(mCurrent, first);
    }

    void read(std::uint8_t *item, std::uint32_t &context) override
    {
        Context14 *c = mContexts[mCurrent].get();
        Decoder &d = mLayers[ReturnsXY].decoder;
        {
            const Point14 &last = c->last;
            const std::uint32_t lastKind = (last.returnNumber == 1 ? 1 : 0) +
                                           (last.returnNumber >= last.returns ? 2 : 0) + (last.gpsChanged ? 4 : 0);
            mChanged = d.decodeSymbol(c->changed[lastKind]);
        }
        const std::uint32_t changed = mChanged;
        if (changed & 64) {
            const std::uint32_t channel = (mCurrent + d.decodeSymbol(c->channel) + 1) % 4;
            if (!mContexts[channel] || !mContexts[channel]->used)
                startContext(channel, c->last);
            mCurrent = channel;
            context = mCurrent;
            c = mContexts[mCurrent].get();
            c->last.channel = channel;
        }
        Point14 &p = c->last;
        const bool sourceChanged = changed & 32;
        const std::uint32_t gpsChanged = (changed & 16) ? 1 : 0;
        const bool angleChanged = changed & 8;

        const std::uint32_t lastN = p.returns;
        const std::uint32_t lastR = p.returnNumber;
        const std::uint32_t n = (changed & 4) ? d.decodeSymbol(c->numberOfReturns[lastN]) : lastN;
        std::uint32_t r;
        switch (changed & 3) {
        case 0: r = lastR; break;
        case 1: r = (lastR + 1) % 16; break;
        case 2: r = (lastR + 15) % 16; break;
        default:
            r = gpsChanged ? d.decodeSymbol(c->returnNumber[lastR]) : (lastR + d.decodeSymbol(c->returnNumberGpsSame) + 2) % 16;
            break;
        }
        p.returns = n;
        p.returnNumber = r;
        const std::uint32_t m = ReturnMap6[n][r];
        const std::uint32_t l = returnLevel(n, r);
        const std::uint32_t kind = (r == 1 ? 2 : 0) + (r >= n ? 1 : 0);
        const std::uint32_t slot = (m << 1) | gpsChanged;

        const std::int32_t dx = c->dx.decode(d, c->xDiff[slot].get(), n == 1);
        p.x = wrapAdd(p.x, dx);
        c->xDiff[slot].add(dx);
        const std::int32_t dy = c->dy.decode(d, c->yDiff[slot].get(), (n == 1) + evenBelow(c->dx.k(), 20));
        p.y = wrapAdd(p.y, dy);
        c->yDiff[slot].add(dy);

        if (mLayers[Z].present) {
            const std::uint32_t k = (c->dx.k() + c->dy.k()) / 2;
            p.z = c->z.decode(mLayers[Z].decoder, c->lastZ[l], (n == 1) + evenBelow(k, 18));
            c->lastZ[l] = p.z;
        }
        if (mLayers[Classification].present) {
            const std::uint32_t slotClass = ((p.classification & 0x1F) << 1) + (kind == 3 ? 1 : 0);
            p.classification = static_cast<std::uint8_t>(mLayers[Classification].decoder.decodeSymbol(c->classification[slotClass]));
        }
        if (mLayers[Flags].present)
            p.flags = mLayers[Flags].decoder.decodeSymbol(c->flags[p.flags]);
        if (mLayers[Intensity].present) {
            const std::uint32_t slotIntensity = (kind << 1) | gpsChanged;
            p.intensity = static_cast<std::uint16_t>(
                c->intensity.decode(mLayers[Intensity].decoder, c->lastIntensity[slotIntensity], kind));
            c->lastIntensity[slotIntensity] = p.intensity;
        }
        if (mLayers[ScanAngle].present && angleChanged)
            p.scanAngle = static_cast<std::int16_t>(c->scanAngle.decode(mLayers[ScanAngle].decoder, p.scanAngle, gpsChanged));
        if (mLayers[UserData].present)
            p.userData = static_cast<std::uint8_t>(mLayers[UserData].decoder.decodeSymbol(c->userData[p.userData / 4]));
        if (mLayers[PointSource].present && sourceChanged)
            p.pointSource = static_cast<std::uint16_t>(c->pointSource.decode(mLayers[PointSource].decoder, p.pointSource));
        if (mLayers[GpsTime].present && gpsChanged)
            p.gpsTime = c->gps.read(mLayers[GpsTime].decoder);
        p.pack(item);
        p.gpsChanged = gpsChanged;
    }

private:
    void startContext(std::uint32_t channel, const Point14 &from)
    {
        if (!mContexts[channel])
            mContexts[channel] = std::make_unique<Context14>();
        // Copy first: `from` may be the last point of the context restarted here.
        const Point14 copy = from;
        mContexts[channel]->start(copy);
    }

    Layer mLayers[Layers14];
    std::unique_ptr<Context14> mContexts[4];
    std::uint32_t mCurrent = 0;
    std::uint32_t mChanged = 0;
};

// Colours per channel context, each byte as in item version 2.
struct RgbContext
{
    bool used = false;
    std::uint16_t last[4] = {};
    SymbolModel used6{128, true};
    SymbolModel diff[6] = {{256, true}, {256, true}, {256, true}, {256, true}, {256, true}, {256, true}};
    SymbolModel nirUsed{4, true};
    SymbolModel nirDiff[2] = {{256, true}, {256, true}};

    void start(const std::uint16_t *from)
    {
        std::copy(from, from + 4, last);
        used6.reset();
        for (SymbolModel &m : diff)
            m.reset();
        nirUsed.reset();
        nirDiff[0].reset();
        nirDiff[1].reset();
        used = true;
    }
};

// Items after the point follow its channel. On a switch to a channel seen
// before in the chunk, the point at the switch is still predicted from (and
// stored as) the previous channel's last value, as the reference coder does.
template <typename Context> class ChannelContexts
{
public:
    void start(std::uint32_t context, const std::uint16_t *from, std::size_t n)
    {
        for (auto &c : mContexts)
            if (c)
                c->used = false;
        mCurrent = context & 3;
        startContext(mCurrent, from, n);
    }
    // The context to code with and the last value to predict from.
    Context &select(std::uint32_t context, std::uint16_t *&last, std::size_t n)
    {
        last = mContexts[mCurrent]->last;
        context &= 3;
        if (context != mCurrent) {
            mCurrent = context;
            if (!mContexts[mCurrent] || !mContexts[mCurrent]->used) {
                std::uint16_t copy[4] = {};
                std::copy(last, last + n, copy);
                startContext(mCurrent, copy, n);
                last = mContexts[mCurrent]->last;
            }
        }
        return *mContexts[mCurrent];
    }

private:
    void startContext(std::uint32_t c, const std::uint16_t *from, std::size_t n)
    {
        if (!mContexts[c])
            mContexts[c] = std::make_unique<Context>();
        std::uint16_t copy[4] = {};
        std::copy(from, from + n, copy);
        mContexts[c]->start(copy);
    }

    std::unique_ptr<Context> mContexts[4];
    std::uint32_t mCurrent = 0;
};

class Rgb14Decoder : public LayeredItemDecoder
{
public:
    explicit Rgb14Decoder(bool nir) : mNir(nir) {}
    std::size_t layerCount() const override { return mNir ? 2 : 1; }
    void setLayers(const std::uint8_t *data, const std::uint32_t *sizes) override
    {
        mRgb.start(data, sizes[0]);
        if (mNir)
            mNirLayer.start(data + sizes[0], sizes[1]);
    }
    void start(const std::uint8_t *item, std::uint32_t &context) override
    {
        std::uint16_t first[4] = {};
        std::memcpy(first, item, size());
        mContexts.start(context, first, 4);
    }
    void read(std::uint8_t *item, std::uint32_t &context) override
    {
        std::uint16_t *last;
        RgbContext &k = mContexts.select(context, last, 4);
        std::uint16_t c[4];
        if (mRgb.present)
            decodeRgb(mRgb.decoder, k.used6, k.diff, last, c);
        else
            std::copy(last, last + 3, c);
        c[3] = last[3];
        if (mNir && mNirLayer.present) {
            Decoder &d = mNirLayer.decoder;
            const std::uint32_t used = d.decodeSymbol(k.nirUsed);
            c[3] = (used & 1) ? foldByte(std::int32_t(d.decodeSymbol(k.nirDiff[0])) + (last[3] & 0xFF)) : (last[3] & 0xFF);
            if (used & 2)
                c[3] |= std::uint16_t(foldByte(std::int32_t(d.decodeSymbol(k.nirDiff[1])) + (last[3] >> 8))) << 8;
            else
                c[3] |= last[3] & 0xFF00;
        }
        std::copy(c, c + 4, last);
        std::memcpy(item, c, size());
    }

private:
    std::size_t size() const { return mNir ? 8 : 6; }

    bool mNir;
    Layer mRgb;
    Layer mNirLayer;
    ChannelContexts<RgbContext> mContexts;
};

class Bytes14Decoder : public LayeredItemDecoder
{
public:
    explicit Bytes14Decoder(std::size_t count) : mCount(count), mLayers(count), mLast(4 * count), mModels(4)
    {
    }
    std::size_t layerCount() const override { return mCount; }
    void setLayers(const std::uint8_t *data, const std::uint32_t *sizes) override
    {
        for (std::size_t i = 0; i < mCount; ++i) {
            mLayers[i].start(data, sizes[i]);
            data += sizes[i];
        }
    }
    void start(const std::uint8_t *item, std::uint32_t &context) override
    {
        std::fill(std::begin(mUsed), std::end(mUsed), false);
        mCurrent = context & 3;
        startContext(mCurrent, item);
    }
    void read(std::uint8_t *item, std::uint32_t &context) override
    {
        std::uint8_t *last = &mLast[mCurrent * mCount];
        if ((context & 3) != mCurrent) {
            mCurrent = context & 3;
            if (!mUsed[mCurrent]) {
                const std::vector<std::uint8_t> copy(last, last + mCount);
                startContext(mCurrent, copy.data());
                last = &mLast[mCurrent * mCount];
            }
        }
        std::vector<SymbolModel> &models = mModels[mCurrent];
        for (std::size_t i = 0; i < mCount; ++i) {
            if (mLayers[i].present)
                last[i] = foldByte(std::int32_t(last[i]) + std::int32_t(mLayers[i].decoder.decodeSymbol(models[i])));
            item[i] = last[i];
        }
    }

private:
    void startContext(std::uint32_t c, const std::uint8_t *from)
    {
        std::copy(from, from + mCount, &mLast[c * mCount]);
        if (mModels[c].empty())
            for (std::size_t i = 0; i < mCount; ++i)
                mModels[c].emplace_back(256, true);
        for (SymbolModel &m : mModels[c])
            m.reset();
        mUsed[c] = true;
    }

    std::size_t mCount;
    std::vector<Layer> mLayers;
    std::vector<std::uint8_t> mLast;
    std::vector<std::vector<SymbolModel>> mModels;
    bool mUsed[4] = {};
    std::uint32_t mCurrent = 0;
};

} // namespace

std::unique_ptr<LayeredItemDecoder> makePoint14Decoder() { return std::make_unique<Point14Decoder>(); }
std::unique_ptr<LayeredItemDecoder> makeRgb14Decoder(bool nir) { return std::make_unique<Rgb14Decoder>(nir); }
std::unique_ptr<LayeredItemDecoder> makeBytes14Decoder(std::size_t count) { return std::make_unique<Bytes14Decoder>(count); }

} // namespace las::laz
