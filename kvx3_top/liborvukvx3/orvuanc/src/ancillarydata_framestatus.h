// Camera frame-status packets: "RM" (0x52 0x4D, 11 bytes, recording) and "RQ" (0x52 0x51,
// 8 bytes, recording and valid frame). Read only: they have no payload generator.
#pragma once

#include "ancillarydata.h"

// Gives access to one recording flag. It is derived from the payload by ParsePayloadData, so
// changing the payload afterwards does not update it.
class ORVUAncillaryData_FrameStatusInfo524D : public ORVUAncillaryData
{
public:
    ORVUAncillaryData_FrameStatusInfo524D();
    ORVUAncillaryData_FrameStatusInfo524D(const ORVUAncillaryData_FrameStatusInfo524D& other);
    explicit ORVUAncillaryData_FrameStatusInfo524D(const ORVUAncillaryData_FrameStatusInfo524D* other);
    explicit ORVUAncillaryData_FrameStatusInfo524D(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_FrameStatusInfo524D() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    // Fails unless the payload has exactly the expected length, and then resets the recording flag
    // to false.
    ORVUStatus ParsePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_FrameStatusInfo524D& operator=(const ORVUAncillaryData_FrameStatusInfo524D& other);
    // False before the first successful parse, so false alone does not prove that the camera is
    // idle.
    virtual bool IsRecording() const { return mRecording; }

    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    // Not virtual: the constructors and Clear each call the version of their own class.
    void Init();

private:
    bool mRecording;
};

// Like the class above, but with a second flag from the same payload byte. The two flags are
// independent of each other.
class ORVUAncillaryData_FrameStatusInfo5251 : public ORVUAncillaryData
{
public:
    ORVUAncillaryData_FrameStatusInfo5251();
    ORVUAncillaryData_FrameStatusInfo5251(const ORVUAncillaryData_FrameStatusInfo5251& other);
    explicit ORVUAncillaryData_FrameStatusInfo5251(const ORVUAncillaryData_FrameStatusInfo5251* other);
    explicit ORVUAncillaryData_FrameStatusInfo5251(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_FrameStatusInfo5251() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_FrameStatusInfo5251& operator=(const ORVUAncillaryData_FrameStatusInfo5251& other);
    virtual bool IsRecording() const { return mRecording; }
    // True by default and after a failed parse, so check the receive-valid state before relying on
    // it.
    virtual bool IsValidFrame() const { return mValidFrame; }

    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    void Init();

private:
    // Both fields have to be copied by hand in the copy constructor and operator=, so a new field
    // must be added there and in Init.
    bool mRecording;
    bool mValidFrame;
};
