#include "camera/mvg/features/FeatureFiles.h"

#include <fstream>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "feature files are stored in host order, little-endian");

namespace mvg::features {

namespace {

template <typename Record>
bool writeRecords(const std::string &path, const std::vector<Record> &records)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::uint64_t count = records.size();
    out.write(reinterpret_cast<const char *>(&count), sizeof count);
    if (!records.empty())
        out.write(reinterpret_cast<const char *>(records.data()), std::streamsize(records.size() * sizeof(Record)));
    out.close();
    return !out.fail();
}

bool fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

template <typename Record>
bool readRecords(const std::string &path, std::vector<Record> &records, std::string *error)
{
    records.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return fail(error, "cannot open " + path);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    std::uint64_t count = 0;
    if (size < std::streamoff(sizeof count) || !in.read(reinterpret_cast<char *>(&count), sizeof count))
        return fail(error, path + ": shorter than its 8-byte count");
    // Compared by division so that a huge count cannot overflow the product.
    const std::uint64_t body = std::uint64_t(size) - sizeof count;
    if (body % sizeof(Record) != 0 || body / sizeof(Record) != count)
        return fail(error, path + ": count " + std::to_string(count) + " does not match the file size " +
                               std::to_string(size));
    records.resize(count);
    if (count && !in.read(reinterpret_cast<char *>(records.data()), std::streamsize(count * sizeof(Record)))) {
        records.clear();
        return fail(error, path + ": read failed");
    }
    return true;
}

} // namespace

bool writeFeatureFile(const std::string &path, const std::vector<SIOPointFeature> &features)
{
    return writeRecords(path, features);
}

bool writeDescriptorFile(const std::string &path, const std::vector<SiftDescriptor> &descriptors)
{
    return writeRecords(path, descriptors);
}

bool readFeatureFile(const std::string &path, std::vector<SIOPointFeature> &features, std::string *error)
{
    return readRecords(path, features, error);
}

bool readDescriptorFile(const std::string &path, std::vector<SiftDescriptor> &descriptors, std::string *error)
{
    return readRecords(path, descriptors, error);
}

} // namespace mvg::features
