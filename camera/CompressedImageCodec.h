#pragma once

class CompressedRgbaImageContainer;

namespace HolmvarenAvro {

class CachingEncoder;
class CachingDecoder;

// Writes the record ImageTwoComponent: rgb {format "JPG", data} and alpha
// {format "PNG" and its bytes when alpha is stored, else "" and no bytes}.
void encodeCompressedImage(CachingEncoder &encoder, const CompressedRgbaImageContainer &image);
// Reads ImageTwoComponent into image (as a rule a new container). A component
// with an empty format name is left as it was; a format name other than the
// component's (ignoring case) throws tr_exception "data_incompatible_image_formats".
void decodeCompressedImage(CachingDecoder &decoder, CompressedRgbaImageContainer &image);

} // namespace HolmvarenAvro
