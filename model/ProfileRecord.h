#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenProfile.h"

#include <vector>

class HolmvarenTransverseProfile;

// The project field "profiles": an array of the union [Profile,
// ProfileTransverse]. Decoders replace every member and call no notify hook.
namespace HolmvarenAvro {

// Writes the array; profiles holds no null pointer (a profile without a
// cloud is written with an empty one).
void encodeProfiles(CachingEncoder &encoder, const std::vector<HolmvarenProfile::Ptr> &profiles);
// Empties profiles, then appends one new object per array item.
void decodeProfiles(CachingDecoder &decoder, std::vector<HolmvarenProfile::Ptr> &profiles);

// Union branch 1 and ProfileTransverse for a transverse profile, else branch 0 and Profile.
void encodeProfileItem(CachingEncoder &encoder, const HolmvarenProfile &profile);
// A branch other than 0 or 1 throws avro::Exception "Union index too big".
HolmvarenProfile::Ptr decodeProfileItem(CachingDecoder &decoder);

void encodeProfile(CachingEncoder &encoder, const HolmvarenProfile &profile);
void decodeProfile(CachingDecoder &decoder, HolmvarenProfile &profile);
void encodeTransverseProfile(CachingEncoder &encoder, const HolmvarenTransverseProfile &profile);
void decodeTransverseProfile(CachingDecoder &decoder, HolmvarenTransverseProfile &profile);
void encodeProfileAnnotation(avro::Encoder &encoder, const HolmvarenProfile::Annotation &annotation);
void decodeProfileAnnotation(avro::Decoder &decoder, HolmvarenProfile::Annotation &annotation);

} // namespace HolmvarenAvro
