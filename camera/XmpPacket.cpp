#include "camera/ExifMetadata.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

// The XMP packet parser of ExifMetadata: drone, camera-rig, XMP basic, XMP
// EXIF and GPano properties of the first rdf:Description and its siblings.

namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr std::size_t kSignatureLength = sizeof(kXmpSignature) - 1; // 28
constexpr char kDroneNamespace[] = "http://www.dji.com/drone-dji/1.0/";
constexpr char kCameraRigNamespace[] = "http://pix4d.com/camera/1.0/";
constexpr char kXmpBasicNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kXmpExifNamespace[] = "http://ns.adobe.com/exif/1.0/";

// Reads a leading decimal number (white space and a '+' sign allowed before
// it), independent of the process locale. Returns the end of the number or null.
const char *readNumber(const char *text, double *value)
{
    if (!text)
        return nullptr;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+' && text[1] != '-' && text[1] != '+')
        ++text;
    const char *end = text + std::strlen(text);
    const auto [next, error] = std::from_chars(text, end, *value);
    return error == std::errc() ? next : nullptr;
}

struct Prefixes
{
    std::string drone = "drone-dji";
    std::string rig = "Camera";
    std::string basic = "xmp";
    std::string exif = "exif";
};

std::string qualified(const std::string &prefix, const char *name)
{
    return prefix + ":" + name;
}

bool attributeNumber(const tinyxml2::XMLElement *element, const std::string &name, double *target)
{
    double value = 0.0;
    if (!readNumber(element->Attribute(name.c_str()), &value))
        return false;
    *target = value;
    return true;
}

const char *childText(const tinyxml2::XMLElement *element, const std::string &name)
{
    const tinyxml2::XMLElement *child = element->FirstChildElement(name.c_str());
    if (!child || !child->FirstChild() || !child->FirstChild()->ToText())
        return nullptr;
    return child->FirstChild()->Value();
}

bool childNumber(const tinyxml2::XMLElement *element, const std::string &name, double *target)
{
    double value = 0.0;
    if (!readNumber(childText(element, name), &value))
        return false;
    *target = value;
    return true;
}

using Reader = bool (*)(const tinyxml2::XMLElement *, const std::string &, double *);

void resetComponents(ExifMetadata::Coordinate *c)
{
    *c = ExifMetadata::Coordinate();
}

// Latitude and longitude of the drone vocabulary with their fallbacks.
void readDronePosition(const tinyxml2::XMLElement *element, const Prefixes &p, Reader read, ExifMetadata &m)
{
    if (read(element, qualified(p.drone, "GpsLatitude"), &m.latitude) ||
        read(element, qualified(p.drone, "Latitude"), &m.latitude))
        resetComponents(&m.latitudeComponents);
    if (read(element, qualified(p.drone, "GpsLongtitude"), &m.longitude) ||
        read(element, qualified(p.drone, "GpsLongitude"), &m.longitude) ||
        read(element, qualified(p.drone, "Longitude"), &m.longitude))
        resetComponents(&m.longitudeComponents);
}

void readDroneAttitudeAndCalibration(const tinyxml2::XMLElement *element, const Prefixes &p, Reader read,
                                     ExifMetadata &m)
{
    read(element, qualified(p.drone, "FlightRollDegree"), &m.flightRoll);
    read(element, qualified(p.drone, "FlightPitchDegree"), &m.flightPitch);
    read(element, qualified(p.drone, "FlightYawDegree"), &m.flightYaw);
    read(element, qualified(p.drone, "GimbalRollDegree"), &m.gimbalRoll);
    read(element, qualified(p.drone, "GimbalPitchDegree"), &m.gimbalPitch);
    read(element, qualified(p.drone, "GimbalYawDegree"), &m.gimbalYaw);
    read(element, qualified(p.drone, "RtkStdLat"), &m.rtkLatPrecision);
    read(element, qualified(p.drone, "RtkStdLon"), &m.rtkLonPrecision);
    read(element, qualified(p.drone, "RtkStdHgt"), &m.rtkHeightPrecision);
    read(element, qualified(p.drone, "CalibratedFocalLength"), &m.calibratedFocalLength);
    read(element, qualified(p.drone, "CalibratedOpticalCenterX"), &m.calibratedOpticalCenterX);
    read(element, qualified(p.drone, "CalibratedOpticalCenterY"), &m.calibratedOpticalCenterY);
}

void readCameraRig(const tinyxml2::XMLElement *element, const Prefixes &p, Reader read, ExifMetadata &m)
{
    read(element, qualified(p.rig, "Roll"), &m.flightRoll);
    read(element, qualified(p.rig, "Pitch"), &m.flightPitch);
    read(element, qualified(p.rig, "Yaw"), &m.flightYaw);
    double accuracy = 0.0;
    if (read(element, qualified(p.rig, "GPSXYAccuracy"), &accuracy)) {
        m.rtkLatPrecision = accuracy;
        m.rtkLonPrecision = accuracy;
    }
    read(element, qualified(p.rig, "GPSZAccuracy"), &m.rtkHeightPrecision);
}

// "48,30.5S": degrees, a comma, decimal minutes and a reference letter.
bool readXmpCoordinate(const char *text, double *value)
{
    double degrees = 0.0, minutes = 0.0;
    const char *next = readNumber(text, &degrees);
    if (!next || *next != ',')
        return false;
    next = readNumber(next + 1, &minutes);
    if (!next || !*next || !std::strchr("nNsSeEwW", *next))
        return false;
    const double v = degrees + minutes / 60.0;
    *value = std::strchr("sSwW", *next) ? -v : v;
    return true;
}

const tinyxml2::XMLElement *findDescription(const tinyxml2::XMLDocument &document)
{
    for (const char *root : {"x:xmpmeta", "xmp:xmpmeta"}) {
        const tinyxml2::XMLElement *meta = document.FirstChildElement(root);
        const tinyxml2::XMLElement *rdf = meta ? meta->FirstChildElement("rdf:RDF") : nullptr;
        const tinyxml2::XMLElement *description = rdf ? rdf->FirstChildElement("rdf:Description") : nullptr;
        if (description)
            return description;
    }
    return document.FirstChildElement("rdf:RDF");
}

void readFirstDescription(const tinyxml2::XMLElement *d, Prefixes &p, ExifMetadata &m)
{
    if (const char *projection = childText(d, "GPano:ProjectionType")) {
        const QString text = QString::fromUtf8(projection);
        if (text.compare(QLatin1String("perspective"), Qt::CaseInsensitive) == 0)
            m.projectionType = 1;
        else if (text.compare(QLatin1String("equirectangular"), Qt::CaseInsensitive) == 0 ||
                 text.compare(QLatin1String("spherical"), Qt::CaseInsensitive) == 0)
            m.projectionType = 2;
    }
    for (const tinyxml2::XMLAttribute *a = d->FirstAttribute(); a; a = a->Next()) {
        if (std::strncmp(a->Name(), "xmlns:", 6) != 0)
            continue;
        const std::string prefix = a->Name() + 6;
        if (std::strcmp(a->Value(), kDroneNamespace) == 0)
            p.drone = prefix;
        else if (std::strcmp(a->Value(), kCameraRigNamespace) == 0)
            p.rig = prefix;
        else if (std::strcmp(a->Value(), kXmpBasicNamespace) == 0)
            p.basic = prefix;
        else if (std::strcmp(a->Value(), kXmpExifNamespace) == 0)
            p.exif = prefix;
    }
    attributeNumber(d, qualified(p.drone, "AbsoluteAltitude"), &m.altitude);
    attributeNumber(d, qualified(p.drone, "RelativeAltitude"), &m.relativeAltitude);
    attributeNumber(d, qualified(p.drone, "LRFTargetDistance"), &m.lrfTargetDistance);
    readDronePosition(d, p, attributeNumber, m);
    readDroneAttitudeAndCalibration(d, p, attributeNumber, m);
    if (const char *dewarp = d->Attribute(qualified(p.drone, "DewarpData").c_str()))
        m.dewarpData = dewarp;
    if (const char *flag = d->Attribute(qualified(p.drone, "DewarpFlag").c_str()))
        m.dewarpFlag = flag;
    readCameraRig(d, p, attributeNumber, m);
    readCameraRig(d, p, childNumber, m);
    childNumber(d, qualified(p.basic, "GPSAltitude"), &m.altitude);
    childNumber(d, qualified(p.basic, "CameraYaw"), &m.gimbalYaw);
    childNumber(d, qualified(p.basic, "CameraPitch"), &m.gimbalPitch);
    childNumber(d, qualified(p.basic, "CameraRoll"), &m.gimbalRoll);
}

void readDescriptionElements(const tinyxml2::XMLElement *d, const Prefixes &p, ExifMetadata &m)
{
    childNumber(d, qualified(p.drone, "AbsoluteAltitude"), &m.altitude);
    childNumber(d, qualified(p.drone, "RelativeAltitude"), &m.relativeAltitude);
    readDronePosition(d, p, childNumber, m);
    readDroneAttitudeAndCalibration(d, p, childNumber, m);
    if (readXmpCoordinate(childText(d, qualified(p.exif, "GPSLatitude")), &m.latitude))
        resetComponents(&m.latitudeComponents);
    if (readXmpCoordinate(childText(d, qualified(p.exif, "GPSLongitude")), &m.longitude))
        resetComponents(&m.longitudeComponents);
}

} // namespace

ExifParseResult ExifMetadata::parseXmpSegment(const unsigned char *payload, std::uint32_t length)
{
    if (!payload || length < kSignatureLength || std::memcmp(payload, kXmpSignature, kSignatureLength) != 0)
        return ExifParseResult::NotXmp;
    if (length == kSignatureLength)
        return ExifParseResult::CorruptData;
    std::size_t start = kSignatureLength;
    if (payload[kSignatureLength] == 0) {
        start = kSignatureLength + 1;
        if (length < 58)
            return ExifParseResult::CorruptData;
    }
    const char *begin = reinterpret_cast<const char *>(payload) + start;
    const char *end = reinterpret_cast<const char *>(payload) + length;
    static const char trailer[] = "<?xpacket end=";
    const char *found = std::search(begin, end, trailer, trailer + sizeof(trailer) - 1);
    std::string packet;
    packet.reserve(static_cast<std::size_t>(found - begin));
    for (const char *c = begin; c != found; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte <= 0x7F)
            packet.push_back(*c);
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(packet.c_str()) != tinyxml2::XML_SUCCESS)
        return ExifParseResult::Success;
    const tinyxml2::XMLElement *description = findDescription(document);
    if (!description)
        return ExifParseResult::Success;
    Prefixes prefixes;
    readFirstDescription(description, prefixes, *this);
    for (const tinyxml2::XMLElement *d = description; d; d = d->NextSiblingElement("rdf:Description"))
        readDescriptionElements(d, prefixes, *this);
    return ExifParseResult::Success;
}
