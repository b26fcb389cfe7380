#include "io/e57/XmlTree.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>

using namespace xercesc;

namespace e57 {
namespace {

std::string utf8(const XMLCh *s) {
    if (!s)
        return {};
    TranscodeToStr t(s, "UTF-8");
    return std::string(reinterpret_cast<const char *>(t.str()), t.length());
}

// An element's number: empty text is 0, a leading "+" is allowed.
template <typename T> T parseNumber(const std::string &text, const std::string &what) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return T(0);
    size_t e = text.find_last_not_of(" \t\r\n") + 1;
    if (text[b] == '+')
        ++b;
    T v = 0;
    auto r = std::from_chars(text.data() + b, text.data() + e, v);
    if (r.ec != std::errc() || r.ptr != text.data() + e)
        throw E57Exception(ErrorExpectingNumeric, what + ": " + text);
    return v;
}

int64_t parseInt(const std::string &text, const std::string &what) { return parseNumber<int64_t>(text, what); }
double parseDouble(const std::string &text, const std::string &what) { return parseNumber<double>(text, what); }

class TreeHandler : public DefaultHandler {
public:
    TreeHandler(std::shared_ptr<FileData> file,
                std::vector<std::pair<std::string, std::string>> &extensions)
        : file_(std::move(file)), extensions_(extensions) {}

    std::shared_ptr<NodeData> root;

    void startElement(const XMLCh *, const XMLCh *, const XMLCh *qname,
                      const Attributes &attrs) override {
        const std::string name = utf8(qname);
        auto attr = [&](const char *key) {
            XMLCh *k = XMLString::transcode(key);
            const XMLCh *v = attrs.getValue(k);
            XMLString::release(&k);
            return v ? std::optional<std::string>(utf8(v)) : std::nullopt;
        };
        const auto type = attr("type");
        if (!type)
            throw E57Exception(ErrorBadXMLFormat, "element " + name + " has no type");
        auto d = std::make_shared<NodeData>();
        d->name = name;
        d->file = file_;
        const std::string &t = *type;
        if (t == "Structure") d->type = TypeStructure;
        else if (t == "Vector") d->type = TypeVector;
        else if (t == "CompressedVector") d->type = TypeCompressedVector;
        else if (t == "Integer") d->type = TypeInteger;
        else if (t == "ScaledInteger") d->type = TypeScaledInteger;
        else if (t == "Float") d->type = TypeFloat;
        else if (t == "String") d->type = TypeString;
        else if (t == "Blob") d->type = TypeBlob;
        else throw E57Exception(ErrorBadXMLFormat, "element " + name + " has type " + t);

        if (auto v = attr("minimum")) {
            if (d->type == TypeFloat) d->floatMin = parseDouble(*v, name);
            else d->intMin = parseInt(*v, name);
        }
        if (auto v = attr("maximum")) {
            if (d->type == TypeFloat) d->floatMax = parseDouble(*v, name);
            else d->intMax = parseInt(*v, name);
        }
        if (d->type == TypeFloat) {
            auto p = attr("precision");
            d->precision = p && *p == "single" ? PrecisionSingle : PrecisionDouble;
            if (d->precision == PrecisionSingle) {
                if (!attr("minimum")) d->floatMin = -FloatMax;
                if (!attr("maximum")) d->floatMax = FloatMax;
            }
        }
        if (auto v = attr("scale")) d->scale = parseDouble(*v, name);
        if (auto v = attr("offset")) d->offset = parseDouble(*v, name);
        if (auto v = attr("allowHeterogeneousChildren")) d->heterogeneous = parseInt(*v, name) != 0;
        if (d->type == TypeBlob || d->type == TypeCompressedVector) {
            auto off = attr("fileOffset");
            auto len = attr(d->type == TypeBlob ? "length" : "recordCount");
            if (!off || !len)
                throw E57Exception(ErrorBadXMLFormat, "element " + name + " lacks offset or length");
            const int64_t o = parseInt(*off, name), l = parseInt(*len, name);
            if (o < 0 || l < 0)
                throw E57Exception(ErrorBadXMLFormat, "element " + name + " has a negative offset");
            d->fileOffset = uint64_t(o);
            d->length = uint64_t(l);
        }
        if (stack_.empty()) {
            if (d->type != TypeStructure || root)
                throw E57Exception(ErrorBadXMLFormat, "the root is not one structure");
            for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
                const std::string q = utf8(attrs.getQName(i));
                if (q.rfind("xmlns:", 0) == 0)
                    extensions_.emplace_back(q.substr(6), utf8(attrs.getValue(i)));
            }
            root = d;
        } else {
            attach(*stack_.back(), d);
        }
        stack_.push_back(d);
        text_.clear();
    }

    void characters(const XMLCh *chars, const XMLSize_t length) override {
        if (stack_.empty())
            return;
        const NodeType t = stack_.back()->type;
        if (t == TypeStructure || t == TypeVector || t == TypeCompressedVector || t == TypeBlob)
            return;
        std::basic_string<XMLCh> piece(chars, length);
        text_ += utf8(piece.c_str());
    }

    void endElement(const XMLCh *, const XMLCh *, const XMLCh *) override {
        NodeData &d = *stack_.back();
        switch (d.type) {
        case TypeInteger:
        case TypeScaledInteger:
            d.intValue = parseInt(text_, d.name);
            if (d.intMin > d.intMax || d.intValue < d.intMin || d.intValue > d.intMax)
                throw E57Exception(ErrorBadXMLFormat, d.name + " out of its bounds");
            break;
        case TypeFloat:
            d.floatValue = parseDouble(text_, d.name);
            break;
        case TypeString:
            d.text = text_;
            break;
        case TypeCompressedVector:
            if (!d.prototype || !d.codecs)
                throw E57Exception(ErrorBadXMLFormat, d.name + " lacks prototype or codecs");
            break;
        default:
            break;
        }
        text_.clear();
        stack_.pop_back();
        if (stack_.size() > 4096)
            throw E57Exception(ErrorBadXMLFormat, "tree too deep");
    }

    void fatalError(const SAXParseException &e) override {
        throw E57Exception(ErrorXMLParser, utf8(e.getMessage()) + " at line " +
                                               std::to_string(e.getLineNumber()));
    }
    void error(const SAXParseException &e) override { fatalError(e); }

private:
    static void attach(NodeData &parent, const std::shared_ptr<NodeData> &d) {
        d->attached = true;
        switch (parent.type) {
        case TypeStructure:
            if (parent.child(d->name))
                throw E57Exception(ErrorBadXMLFormat, "child " + d->name + " set twice");
            parent.children.push_back(d);
            break;
        case TypeVector:
            d->name = std::to_string(parent.children.size());
            parent.children.push_back(d);
            break;
        case TypeCompressedVector:
            if (d->name == "prototype" && !parent.prototype) parent.prototype = d;
            else if (d->name == "codecs" && !parent.codecs && d->type == TypeVector) parent.codecs = d;
            else throw E57Exception(ErrorBadXMLFormat, "unexpected child " + d->name);
            break;
        default:
            throw E57Exception(ErrorBadXMLFormat, "terminal " + parent.name + " has children");
        }
    }

    std::shared_ptr<FileData> file_;
    std::vector<std::pair<std::string, std::string>> &extensions_;
    std::vector<std::shared_ptr<NodeData>> stack_;
    std::string text_;
};

void initialiseXerces() {
    static std::once_flag once;
    std::call_once(once, [] { XMLPlatformUtils::Initialize(); });
}

const char *typeName(NodeType t) {
    switch (t) {
    case TypeStructure: return "Structure";
    case TypeVector: return "Vector";
    case TypeCompressedVector: return "CompressedVector";
    case TypeInteger: return "Integer";
    case TypeScaledInteger: return "ScaledInteger";
    case TypeFloat: return "Float";
    case TypeString: return "String";
    case TypeBlob: return "Blob";
    }
    return "";
}

std::string number(double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string escapeAttribute(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// String text goes in CDATA; a "]]>" inside is split over two sections.
std::string cdata(const std::string &s) {
    std::string out = "<![CDATA[";
    size_t at = 0;
    for (size_t hit; (hit = s.find("]]>", at)) != std::string::npos; at = hit + 2)
        out += s.substr(at, hit + 2 - at) + "]]><![CDATA[";
    out += s.substr(at) + "]]>";
    return out;
}

void writeNode(const NodeData &n, const std::string &tag, int depth, std::string &out,
               const std::string &rootAttributes = std::string()) {
    const std::string indent(size_t(depth) * 2, ' ');
    out += indent + "<" + tag + " type=\"" + typeName(n.type) + "\"" + rootAttributes;
    switch (n.type) {
    case TypeInteger:
        out += " minimum=\"" + std::to_string(n.intMin) + "\" maximum=\"" + std::to_string(n.intMax) +
               "\">" + std::to_string(n.intValue);
        break;
    case TypeScaledInteger:
        out += " minimum=\"" + std::to_string(n.intMin) + "\" maximum=\"" + std::to_string(n.intMax) +
               "\" scale=\"" + number(n.scale) + "\" offset=\"" + number(n.offset) + "\">" +
               std::to_string(n.intValue);
        break;
    case TypeFloat:
        out += std::string(" precision=\"") + (n.precision == PrecisionSingle ? "single" : "double") +
               "\" minimum=\"" + number(n.floatMin) + "\" maximum=\"" + number(n.floatMax) + "\">" +
               number(n.floatValue);
        break;
    case TypeString:
        out += ">" + cdata(n.text);
        break;
    case TypeBlob:
        out += " fileOffset=\"" + std::to_string(n.fileOffset) + "\" length=\"" +
               std::to_string(n.length) + "\">";
        break;
    case TypeStructure:
    case TypeVector:
        if (n.type == TypeVector)
            out += std::string(" allowHeterogeneousChildren=\"") + (n.heterogeneous ? "1" : "0") + "\"";
        out += ">\n";
        for (const auto &c : n.children)
            writeNode(*c, n.type == TypeVector ? std::string("vectorChild") : c->name, depth + 1, out);
        out += indent;
        break;
    case TypeCompressedVector:
        out += " fileOffset=\"" + std::to_string(n.fileOffset) + "\" recordCount=\"" +
               std::to_string(n.length) + "\">\n";
        writeNode(*n.prototype, "prototype", depth + 1, out);
        writeNode(*n.codecs, "codecs", depth + 1, out);
        out += indent;
        break;
    }
    out += "</" + tag + ">\n";
}

} // namespace

std::string writeXmlTree(const NodeData &root,
                         const std::vector<std::pair<std::string, std::string>> &extensions) {
    std::string attributes = " xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\"";
    for (const auto &e : extensions)
        attributes += " xmlns:" + e.first + "=\"" + escapeAttribute(e.second) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    writeNode(root, "e57Root", 0, out, attributes);
    return out;
}

std::shared_ptr<NodeData> parseXmlTree(const std::string &xml, const std::shared_ptr<FileData> &file,
                                       std::vector<std::pair<std::string, std::string>> &extensions) {
    initialiseXerces();
    std::unique_ptr<SAX2XMLReader> parser(XMLReaderFactory::createXMLReader());
    parser->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
    parser->setFeature(XMLUni::fgSAX2CoreValidation, false);
    parser->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    parser->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    TreeHandler handler(file, extensions);
    parser->setContentHandler(&handler);
    parser->setErrorHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "e57-xml");
    try {
        parser->parse(source);
    } catch (const XMLException &e) {
        throw E57Exception(ErrorXMLParser, utf8(e.getMessage()));
    } catch (const SAXException &e) {
        throw E57Exception(ErrorXMLParser, utf8(e.getMessage()));
    }
    if (!handler.root)
        throw E57Exception(ErrorBadXMLFormat, "no root element");
    return handler.root;
}

} // namespace e57
