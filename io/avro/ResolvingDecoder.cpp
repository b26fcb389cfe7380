#include "io/avro/Decoder.h"

#include "io/avro/Encoder.h"
#include "io/avro/Exception.h"
#include "io/avro/JsonDefault.h"
#include "io/avro/Schema.h"

#include <map>
#include <utility>

namespace avro {
namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

struct Res;

// One reader field of a record: read from the writer, or take a default.
struct Step
{
    enum Kind { Read, Skip, Default };
    Kind kind = Read;
    const Res *res = nullptr;
    const Node *writer = nullptr;
    size_t writerIndex = 0;
    Bytes bytes;
};

// How a writer value becomes a reader value.
struct Res
{
    enum Kind { Plain, Record, Enum, Array, Map, WriterUnion, ReaderUnion };
    Kind kind = Plain;
    const Node *writer = nullptr;
    const Node *reader = nullptr;
    // Record: steps in reading order; reorder when the writer's field order differs.
    std::vector<Step> steps;
    bool reorder = false;
    std::vector<bool> writerFieldUsed;
    // Enum: reader symbol of each writer symbol, or -1.
    std::vector<int64_t> enumMap;
    // Array and map items, the chosen branch of a reader union.
    const Res *item = nullptr;
    size_t readerIndex = 0;
    // Writer union: resolution and reader index of each writer branch.
    std::vector<const Res *> branches;
    std::vector<size_t> branchReaderIndex;
};

bool promotable(Type w, Type r)
{
    switch (w) {
    case AVRO_INT: return r == AVRO_LONG || r == AVRO_FLOAT || r == AVRO_DOUBLE;
    case AVRO_LONG: return r == AVRO_FLOAT || r == AVRO_DOUBLE;
    case AVRO_FLOAT: return r == AVRO_DOUBLE;
    case AVRO_STRING: return r == AVRO_BYTES;
    case AVRO_BYTES: return r == AVRO_STRING;
    default: return false;
    }
}

bool sameKind(const Node &w, const Node &r)
{
    if (w.type() != r.type())
        return false;
    return w.name().empty() || w.simpleName() == r.simpleName();
}

std::string describe(const Node &n)
{
    return n.name().empty() ? toString(n.type()) : n.name();
}

class Resolver
{
public:
    const Res *resolve(const Node &w, const Node &r)
    {
        const auto key = std::make_pair(&w, &r);
        const auto found = mMemo.find(key);
        if (found != mMemo.end())
            return found->second;
        mAll.push_back(std::make_unique<Res>());
        Res *res = mAll.back().get();
        res->writer = &w;
        res->reader = &r;
        mMemo[key] = res;
        fill(*res, w, r);
        return res;
    }

private:
    static int64_t readerBranch(const Node &w, const Node &readerUnion)
    {
        for (size_t i = 0; i < readerUnion.leafCount(); ++i)
            if (sameKind(w, readerUnion.leafAt(i)))
                return static_cast<int64_t>(i);
        for (size_t i = 0; i < readerUnion.leafCount(); ++i)
            if (promotable(w.type(), readerUnion.leafAt(i).type()))
                return static_cast<int64_t>(i);
        return -1;
    }

    void fill(Res &res, const Node &w, const Node &r)
    {
        if (w.type() == AVRO_UNION) {
            res.kind = Res::WriterUnion;
            for (size_t b = 0; b < w.leafCount(); ++b) {
                const Node &wb = w.leafAt(b);
                const Res *branch = nullptr;
                size_t index = 0;
                if (r.type() == AVRO_UNION) {
                    const int64_t rb = readerBranch(wb, r);
                    if (rb >= 0) {
                        branch = resolve(wb, r.leafAt(static_cast<size_t>(rb)));
                        index = static_cast<size_t>(rb);
                    }
                } else if (sameKind(wb, r) || promotable(wb.type(), r.type())) {
                    branch = resolve(wb, r);
                }
                res.branches.push_back(branch);
                res.branchReaderIndex.push_back(index);
            }
            return;
        }
        if (r.type() == AVRO_UNION) {
            const int64_t rb = readerBranch(w, r);
            if (rb < 0)
                throw Exception("No branch of the reader union matches writer type " + describe(w));
            res.kind = Res::ReaderUnion;
            res.readerIndex = static_cast<size_t>(rb);
            res.item = resolve(w, r.leafAt(res.readerIndex));
            return;
        }
        if (!sameKind(w, r) && !promotable(w.type(), r.type()))
            throw Exception("Writer type " + describe(w) + " cannot be read as reader type " + describe(r));
        switch (r.type()) {
        case AVRO_RECORD:
            fillRecord(res, w, r);
            return;
        case AVRO_ENUM:
            res.kind = Res::Enum;
            for (size_t i = 0; i < w.nameCount(); ++i) {
                int64_t m = r.nameIndex(w.nameAt(i));
                if (m < 0 && !r.enumDefault().empty())
                    m = r.nameIndex(r.enumDefault());
                res.enumMap.push_back(m);
            }
            return;
        case AVRO_FIXED:
            if (w.fixedSize() != r.fixedSize())
                throw Exception("Fixed " + r.name() + " differs in size between writer and reader");
            return;
        case AVRO_ARRAY:
        case AVRO_MAP:
            res.kind = r.type() == AVRO_ARRAY ? Res::Array : Res::Map;
            res.item = resolve(w.leafAt(0), r.leafAt(0));
            return;
        default:
            return;
        }
    }

    void fillRecord(Res &res, const Node &w, const Node &r)
    {
        res.kind = Res::Record;
        res.writerFieldUsed.assign(w.leafCount(), false);
        std::vector<Step> readerSteps;
        int64_t lastWriter = -1;
        for (size_t j = 0; j < r.leafCount(); ++j) {
            Step step;
            const int64_t wi = w.nameIndex(r.nameAt(j));
            if (wi >= 0) {
                step.kind = Step::Read;
                step.writerIndex = static_cast<size_t>(wi);
                step.res = resolve(w.leafAt(step.writerIndex), r.leafAt(j));
                res.writerFieldUsed[step.writerIndex] = true;
                if (wi < lastWriter)
                    res.reorder = true;
                lastWriter = wi;
            } else if (!r.fieldDefault(j).empty()) {
                step.kind = Step::Default;
                step.bytes = std::make_shared<const std::vector<uint8_t>>(binaryDefault(r.fieldDefault(j), r.leafAt(j)));
                step.res = resolve(r.leafAt(j), r.leafAt(j));
            } else {
                throw Exception("No default value for field " + r.nameAt(j) + " of record " + r.name()
                                + ", which the writer lacks");
            }
            readerSteps.push_back(std::move(step));
        }
        if (res.reorder) {
            res.steps = std::move(readerSteps);
            return;
        }
        size_t nextWriter = 0;
        auto skipUpTo = [&](size_t end) {
            for (; nextWriter < end; ++nextWriter) {
                Step skip;
                skip.kind = Step::Skip;
                skip.writer = &w.leafAt(nextWriter);
                res.steps.push_back(skip);
            }
        };
        for (Step &step : readerSteps) {
            if (step.kind == Step::Read) {
                skipUpTo(step.writerIndex);
                nextWriter = step.writerIndex + 1;
            }
            res.steps.push_back(std::move(step));
        }
        skipUpTo(w.leafCount());
    }

    std::vector<std::unique_ptr<Res>> mAll;
    std::map<std::pair<const Node *, const Node *>, Res *> mMemo;
};

// Nesting of values skipped or copied; recursive schemas must not exhaust the stack.
constexpr int kMaxNesting = 2000;

void checkNesting(int depth)
{
    if (depth > kMaxNesting)
        throw Exception("Data nested too deeply");
}

// Skips writer values. Values that take no bytes (null, empty fixed and
// records of those) are passed over without walking them: a schema can nest
// them to any width, and an array of them can claim any count in a few bytes.
class Skipper
{
public:
    void skip(const Node &n, Decoder &d, int depth = 0)
    {
        checkNesting(depth);
        if (takesNoBytes(n))
            return;
        switch (n.type()) {
        case AVRO_NULL: return;
        case AVRO_BOOL: d.decodeBool(); return;
        case AVRO_INT:
        case AVRO_LONG:
        case AVRO_ENUM: d.decodeLong(); return;
        case AVRO_FLOAT: d.skipFixed(4); return;
        case AVRO_DOUBLE: d.skipFixed(8); return;
        case AVRO_STRING: d.skipString(); return;
        case AVRO_BYTES: d.skipBytes(); return;
        case AVRO_FIXED: d.skipFixed(n.fixedSize()); return;
        case AVRO_UNION: {
            const size_t i = d.decodeUnionIndex();
            if (i >= n.leafCount())
                throw Exception("Union index too big");
            skip(n.leafAt(i), d, depth + 1);
            return;
        }
        case AVRO_RECORD:
            for (size_t i = 0; i < n.leafCount(); ++i)
                skip(n.leafAt(i), d, depth + 1);
            return;
        case AVRO_ARRAY: {
            const bool itemsTakeNoBytes = takesNoBytes(n.leafAt(0));
            for (size_t count = d.skipArray(); count != 0; count = d.arrayNext())
                for (size_t i = 0; i < count && !itemsTakeNoBytes; ++i)
                    skip(n.leafAt(0), d, depth + 1);
            return;
        }
        case AVRO_MAP:
            for (size_t count = d.skipMap(); count != 0; count = d.mapNext())
                for (size_t i = 0; i < count; ++i) {
                    d.skipString();
                    skip(n.leafAt(0), d, depth + 1);
                }
            return;
        }
    }

private:
    bool takesNoBytes(const Node &n, int depth = 0)
    {
        switch (n.type()) {
        case AVRO_NULL: return true;
        case AVRO_FIXED: return n.fixedSize() == 0;
        case AVRO_RECORD: break;
        default: return false;
        }
        const auto known = mTakesNoBytes.find(&n);
        if (known != mTakesNoBytes.end())
            return known->second;
        if (depth > kMaxNesting)
            return false;
        mTakesNoBytes[&n] = false; // a record that holds itself has no values
        bool none = true;
        for (size_t i = 0; i < n.leafCount() && none; ++i)
            none = takesNoBytes(n.leafAt(i), depth + 1);
        mTakesNoBytes[&n] = none;
        return none;
    }

    std::map<const Node *, bool> mTakesNoBytes;
};

void copyValue(const Node &n, Decoder &d, Encoder &e, int depth = 0)
{
    checkNesting(depth);
    switch (n.type()) {
    case AVRO_NULL: d.decodeNull(); e.encodeNull(); return;
    case AVRO_BOOL: e.encodeBool(d.decodeBool()); return;
    case AVRO_INT: e.encodeInt(d.decodeInt()); return;
    case AVRO_LONG: e.encodeLong(d.decodeLong()); return;
    case AVRO_ENUM: e.encodeEnum(d.decodeEnum()); return;
    case AVRO_FLOAT: e.encodeFloat(d.decodeFloat()); return;
    case AVRO_DOUBLE: e.encodeDouble(d.decodeDouble()); return;
    case AVRO_STRING: e.encodeString(d.decodeString()); return;
    case AVRO_BYTES: {
        std::vector<uint8_t> bytes;
        d.decodeBytes(bytes);
        e.encodeBytes(bytes);
        return;
    }
    case AVRO_FIXED: {
        std::vector<uint8_t> bytes;
        d.decodeFixed(n.fixedSize(), bytes);
        e.encodeFixed(bytes);
        return;
    }
    case AVRO_UNION: {
        const size_t i = d.decodeUnionIndex();
        if (i >= n.leafCount())
            throw Exception("Union index too big");
        e.encodeUnionIndex(i);
        copyValue(n.leafAt(i), d, e, depth + 1);
        return;
    }
    case AVRO_RECORD:
        for (size_t i = 0; i < n.leafCount(); ++i)
            copyValue(n.leafAt(i), d, e, depth + 1);
        return;
    case AVRO_ARRAY:
    case AVRO_MAP: {
        const bool isMap = n.type() == AVRO_MAP;
        isMap ? e.mapStart() : e.arrayStart();
        for (size_t count = isMap ? d.mapStart() : d.arrayStart(); count != 0;
             count = isMap ? d.mapNext() : d.arrayNext()) {
            e.setItemCount(count);
            for (size_t i = 0; i < count; ++i) {
                e.startItem();
                if (isMap)
                    e.encodeString(d.decodeString());
                copyValue(n.leafAt(0), d, e, depth + 1);
            }
        }
        isMap ? e.mapEnd() : e.arrayEnd();
        return;
    }
    }
}

Bytes capture(const Node &n, Decoder &d)
{
    MemoryOutputStream out(256);
    const EncoderPtr e = binaryEncoder();
    e->init(out);
    copyValue(n, d, *e);
    e->flush();
    return std::make_shared<const std::vector<uint8_t>>(out.bytes());
}

// What remains to be read, top last.
struct Sym
{
    enum Kind { Value, Skip, PushSource, PopSource, Items };
    explicit Sym(Kind k)
        : kind(k)
    {
    }
    Kind kind;
    const Res *res = nullptr;
    const Node *writer = nullptr;
    const std::vector<uint8_t> *bytes = nullptr;
    Bytes hold;
    size_t remaining = 0;
};

// A value read from memory: a default or a captured writer field.
struct Source
{
    MemoryInputStream stream{nullptr, 0};
    DecoderPtr decoder = binaryDecoder();
    Bytes hold;
};

class ResolvingDecoder : public Decoder
{
public:
    ResolvingDecoder(const ValidSchema &writer, const ValidSchema &reader, DecoderPtr base)
        : mWriter(writer)
        , mReader(reader)
        , mBase(std::move(base))
    {
        mRoot = mResolver.resolve(mWriter.root(), mReader.root());
        mKeyNode = compileJsonSchemaFromString("\"string\"");
        mKey = mResolver.resolve(mKeyNode.root(), mKeyNode.root());
        mStack.reserve(64);
    }

    void init(InputStream &is) override
    {
        while (mDepth > 0)
            popSource();
        mStack.clear();
        mBase->init(is);
    }

    void decodeNull() override
    {
        take(AVRO_NULL);
        in().decodeNull();
    }

    bool decodeBool() override
    {
        take(AVRO_BOOL);
        return in().decodeBool();
    }

    int32_t decodeInt() override
    {
        take(AVRO_INT);
        return in().decodeInt();
    }

    int64_t decodeLong() override
    {
        take(AVRO_LONG);
        return in().decodeLong();
    }

    float decodeFloat() override
    {
        const Res *r = take(AVRO_FLOAT);
        if (r->writer->type() == AVRO_FLOAT)
            return in().decodeFloat();
        return static_cast<float>(in().decodeLong());
    }

    double decodeDouble() override
    {
        const Res *r = take(AVRO_DOUBLE);
        switch (r->writer->type()) {
        case AVRO_DOUBLE: return in().decodeDouble();
        case AVRO_FLOAT: return in().decodeFloat();
        default: return static_cast<double>(in().decodeLong());
        }
    }

    void decodeString(std::string &value) override
    {
        const Res *r = take(AVRO_STRING);
        if (r->writer->type() == AVRO_STRING) {
            in().decodeString(value);
            return;
        }
        in().decodeBytes(mScratch);
        value.assign(mScratch.begin(), mScratch.end());
    }

    void skipString() override
    {
        const Res *r = take(AVRO_STRING);
        r->writer->type() == AVRO_STRING ? in().skipString() : in().skipBytes();
    }

    void decodeBytes(std::vector<uint8_t> &value) override
    {
        const Res *r = take(AVRO_BYTES);
        if (r->writer->type() == AVRO_BYTES) {
            in().decodeBytes(value);
            return;
        }
        in().decodeString(mText);
        value.assign(mText.begin(), mText.end());
    }

    void skipBytes() override
    {
        const Res *r = take(AVRO_BYTES);
        r->writer->type() == AVRO_BYTES ? in().skipBytes() : in().skipString();
    }

    void decodeFixed(size_t n, std::vector<uint8_t> &value) override
    {
        fixed(n);
        in().decodeFixed(n, value);
    }

    void skipFixed(size_t n) override
    {
        fixed(n);
        in().skipFixed(n);
    }

    size_t decodeEnum() override
    {
        const Res *r = take(AVRO_ENUM);
        const size_t w = in().decodeEnum();
        if (w >= r->enumMap.size())
            throw Exception("Enum index too big");
        if (r->enumMap[w] < 0)
            throw Exception("Symbol " + r->writer->nameAt(w) + " of enum " + r->writer->name()
                            + " is unknown to the reader");
        return static_cast<size_t>(r->enumMap[w]);
    }

    size_t arrayStart() override { return blockStart(AVRO_ARRAY); }
    size_t arrayNext() override { return blockNext(Res::Array); }

    size_t skipArray() override
    {
        const Res *r = take(AVRO_ARRAY);
        mSkipper.skip(*r->writer, in());
        return 0;
    }

    size_t mapStart() override { return blockStart(AVRO_MAP); }
    size_t mapNext() override { return blockNext(Res::Map); }

    size_t skipMap() override
    {
        const Res *r = take(AVRO_MAP);
        mSkipper.skip(*r->writer, in());
        return 0;
    }

    size_t decodeUnionIndex() override
    {
        const Res *r = take(AVRO_UNION);
        if (r->kind == Res::ReaderUnion) {
            pushValue(r->item);
            return r->readerIndex;
        }
        const size_t w = in().decodeUnionIndex();
        pushValue(branch(*r, w));
        return r->branchReaderIndex[w];
    }

    void drain() override
    {
        finishItem();
        mBase->drain();
    }

private:
    Decoder &in() { return mDepth == 0 ? *mBase : *mSources[mDepth - 1]->decoder; }

    void pushValue(const Res *res)
    {
        Sym s{Sym::Value};
        s.res = res;
        mStack.push_back(std::move(s));
    }

    void pushSimple(Sym::Kind kind)
    {
        mStack.push_back(Sym{kind});
    }

    void pushSource(const std::vector<uint8_t> *bytes, Bytes hold)
    {
        if (mDepth == mSources.size())
            mSources.push_back(std::make_unique<Source>());
        Source &s = *mSources[mDepth++];
        s.hold = std::move(hold);
        s.stream.reset(bytes->data(), bytes->size());
        s.decoder->init(s.stream);
    }

    void popSource()
    {
        Source &s = *mSources[--mDepth];
        s.decoder->drain();
        s.hold.reset();
    }

    const Res *branch(const Res &r, size_t w) const
    {
        if (w >= r.branches.size())
            throw Exception("Union index too big");
        if (!r.branches[w])
            throw Exception("Branch " + describe(r.writer->leafAt(w)) + " of the writer union has no match in the reader schema");
        return r.branches[w];
    }

    void expandRecord(const Res &r)
    {
        std::vector<Bytes> captured;
        if (r.reorder) {
            captured.resize(r.writer->leafCount());
            for (size_t i = 0; i < r.writer->leafCount(); ++i) {
                if (r.writerFieldUsed[i])
                    captured[i] = capture(r.writer->leafAt(i), in());
                else
                    mSkipper.skip(r.writer->leafAt(i), in());
            }
        }
        for (auto it = r.steps.rbegin(); it != r.steps.rend(); ++it) {
            const Step &step = *it;
            if (step.kind == Step::Skip) {
                Sym s{Sym::Skip};
                s.writer = step.writer;
                mStack.push_back(std::move(s));
            } else if (step.kind == Step::Read && !r.reorder) {
                pushValue(step.res);
            } else {
                pushSimple(Sym::PopSource);
                pushValue(step.res);
                Sym s{Sym::PushSource};
                if (step.kind == Step::Default) {
                    s.bytes = step.bytes.get(); // lives as long as the decoder
                } else {
                    s.hold = captured[step.writerIndex];
                    s.bytes = s.hold.get();
                }
                mStack.push_back(std::move(s));
            }
        }
    }

    // Runs what comes before the next value; leaves that value's symbol on top.
    const Res *nextValue()
    {
        for (;;) {
            if (mStack.empty())
                pushValue(mRoot);
            Sym &s = mStack.back();
            switch (s.kind) {
            case Sym::Skip: {
                const Node *w = s.writer;
                mStack.pop_back();
                mSkipper.skip(*w, in());
                continue;
            }
            case Sym::PushSource: {
                const std::vector<uint8_t> *bytes = s.bytes;
                Bytes hold = std::move(s.hold);
                mStack.pop_back();
                pushSource(bytes, std::move(hold));
                continue;
            }
            case Sym::PopSource:
                mStack.pop_back();
                popSource();
                continue;
            case Sym::Items: {
                if (s.remaining == 0)
                    throw Exception(std::string("Invalid operation: the ")
                                    + (s.res->kind == Res::Map ? "map" : "array") + " block is finished");
                --s.remaining;
                const Res *items = s.res;
                pushValue(items->item);
                if (items->kind == Res::Map)
                    pushValue(mKey);
                continue;
            }
            case Sym::Value: {
                const Res *r = s.res;
                if (r->kind == Res::Record) {
                    mStack.pop_back();
                    expandRecord(*r);
                    continue;
                }
                if (r->kind == Res::WriterUnion && r->reader->type() != AVRO_UNION) {
                    mStack.pop_back();
                    pushValue(branch(*r, in().decodeUnionIndex()));
                    continue;
                }
                return r;
            }
            }
        }
    }

    const Res *take(Type type)
    {
        const Res *r = nextValue();
        if (r->reader->type() != type)
            throw Exception(std::string("Invalid operation: the reader schema expects ") + toString(r->reader->type())
                            + ", not " + toString(type));
        mStack.pop_back();
        return r;
    }

    void fixed(size_t n)
    {
        const Res *r = take(AVRO_FIXED);
        if (r->reader->fixedSize() != n)
            throw Exception("Invalid operation: fixed " + r->reader->name() + " has size "
                            + std::to_string(r->reader->fixedSize()) + ", not " + std::to_string(n));
    }

    // Skips writer-only fields left after the last value of an item.
    void finishItem()
    {
        while (!mStack.empty()) {
            Sym &s = mStack.back();
            if (s.kind == Sym::Skip) {
                const Node *w = s.writer;
                mStack.pop_back();
                mSkipper.skip(*w, in());
            } else if (s.kind == Sym::PopSource) {
                mStack.pop_back();
                popSource();
            } else {
                return;
            }
        }
    }

    size_t blockStart(Type type)
    {
        const Res *r = take(type);
        const size_t n = type == AVRO_ARRAY ? in().arrayStart() : in().mapStart();
        if (n != 0) {
            Sym s{Sym::Items};
            s.res = r;
            s.remaining = n;
            mStack.push_back(std::move(s));
        }
        return n;
    }

    size_t blockNext(Res::Kind kind)
    {
        finishItem();
        if (mStack.empty() || mStack.back().kind != Sym::Items || mStack.back().res->kind != kind
            || mStack.back().remaining != 0)
            throw Exception(std::string("Invalid operation: not at the end of a block of ")
                            + (kind == Res::Map ? "a map" : "an array"));
        const size_t n = kind == Res::Array ? in().arrayNext() : in().mapNext();
        if (n == 0)
            mStack.pop_back();
        else
            mStack.back().remaining = n;
        return n;
    }

    ValidSchema mWriter;
    ValidSchema mReader;
    ValidSchema mKeyNode;
    DecoderPtr mBase;
    Resolver mResolver;
    Skipper mSkipper;
    const Res *mRoot = nullptr;
    const Res *mKey = nullptr;
    std::vector<Sym> mStack;
    std::vector<std::unique_ptr<Source>> mSources;
    size_t mDepth = 0;
    std::vector<uint8_t> mScratch;
    std::string mText;
};

} // namespace

DecoderPtr resolvingDecoder(const ValidSchema &writer, const ValidSchema &reader, const DecoderPtr &base)
{
    return std::make_shared<ResolvingDecoder>(writer, reader, base);
}

} // namespace avro
