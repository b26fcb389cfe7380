#include "model/LegacyDateTimeTable.h"

#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferVerifier.h"

#include <QString>

namespace {
constexpr uint16_t kDateTimeText = 4;
}

uint64_t buildDateTimeTable(LegacyBufferBuilder &builder, const QDateTime &dateTime)
{
    const uint64_t text = builder.createFlatbufferString(dateTime.toString(Qt::ISODate));
    const uint64_t start = builder.startTable();
    builder.addOffset(kDateTimeText, text);
    return builder.endTable(start);
}

QDateTime readDateTimeTable(const LegacyBufferTable &table)
{
    return QDateTime::fromString(table.string(kDateTimeText), Qt::ISODate);
}

bool verifyDateTimeTable(LegacyBufferVerifier &verifier, uint64_t table)
{
    return verifier.verifyStringField(table, kDateTimeText);
}
