#pragma once

namespace HolmvarenAvro {

// An output that is made permanent only by commit. Output streams that can
// be committed derive from avro::OutputStream first and from this second.
class CommitableOutput
{
public:
    virtual ~CommitableOutput() = default;
    // Finishes the output and makes it permanent; afterwards commit and cancel do nothing.
    virtual void commit() = 0;
    // Discards the output; afterwards commit and cancel do nothing.
    virtual void cancel() = 0;
};

} // namespace HolmvarenAvro
