/*
 * Renders the pictures at the asked input crosspoints in two phases, planning and computing.
 * Planning follows the select registers back from each crosspoint and makes one node per block
 * output, so shared routes are worked out once. Computing then runs the nodes with inputs before
 * readers, counting the readers left so that a frame can be moved, changed in place or freed at
 * its last use. The raster for black and frame store pictures must be known between the two
 * phases.
 */
#include "pixelgraph.h"

#include <map>

#include "framestore.h"
#include "pixeltables.h"
#include "registers.h"
#include "routerom.h"
#include "veliaengine.h"

namespace kvx3sim {

namespace {

// Negative, so it can never be mistaken for an index into the node list.
constexpr int kBlack = -1;
constexpr uint32_t kFirstCscRegister = 5120;
constexpr uint32_t kCscBlockStride = 64;
constexpr uint32_t kCscBlockSize = 17;

// One output stream of one block. `done` means that its inputs are planned, not that its frame
// exists; `consumers` counts the reads still to come, by other nodes and by the request's roots.
struct Node {
    BlockOutput block;
    std::vector<int> inputs;  // node indices, kBlack for black
    uint32_t consumers = 0;
    bool done = false;
    Frame frame;
};

// Serves a single Run: the nodes, counts and result are used up by it.
class Request {
public:
    explicit Request(PixelSources& sources) : sources_(sources) {}

    // The node that feeds an input crosspoint, planning what it needs first.
    int Resolve(uint32_t inputCrosspoint) {
        BlockOutput block = BlockOf(SelectedSource(sources_, inputCrosspoint));
        // The engine designs carry the conversion engine where the 3D-LUT designs have the LUT.
        if (block.kind == BlockKind::Lut3D && HasVideoEngine(sources_.Register(kRegBoardID)))
            block.kind = BlockKind::VeliaEngine;
        if (block.kind == BlockKind::Black)
            return kBlack;
        framesPlanned_ = framesPlanned_ || block.kind == BlockKind::FrameStore;
        // Kind, unit and stream in separate bit fields, so the two links of one SDI input are two
        // nodes. The kind goes in after the engine replacement above, and unit and stream must
        // each fit in 8 bits to stay distinct.
        const uint32_t key = (uint32_t(block.kind) << 16) | (uint32_t(block.unit) << 8) | block.stream;
        const auto found = index_.find(key);
        if (found != index_.end()) {
            // For a LUT that selects its own output, the second visit finds the node unfinished,
            // records the LUT's input crosspoint and feeds it black. Which crosspoint of a longer
            // loop is cut depends on where the walk entered it.
            if (!nodes_[found->second].done) {  // still being planned: the routing loops
                result_.loops.push_back(inputCrosspoint);
                return kBlack;
            }
            return found->second;
        }
        const int self = static_cast<int>(nodes_.size());
        // The node is entered before its inputs are walked; otherwise a loop would recurse without
        // end.
        index_[key] = self;
        nodes_.push_back(Node{block, {}, 0, false, {}});
        // Gathered in a local vector because the recursion appends to nodes_, which may move its
        // elements; a reference to this node held across the calls could dangle.
        std::vector<int> inputs;
        for (uint32_t x : InputsOf(block))
            inputs.push_back(Resolve(x));
        nodes_[self].inputs = std::move(inputs);
        nodes_[self].done = true;
        // Appended after its inputs, which makes order_ a valid order to compute in.
        order_.push_back(self);
        return self;
    }

    PixelRequestResult Run(const std::vector<uint32_t>& roots) {
        std::vector<int> rootNodes;
        for (uint32_t x : roots)
            rootNodes.push_back(Resolve(x));
        // Reads are counted one by one: a mixer with the same source on both inputs counts twice,
        // and so does a crosspoint asked for twice.
        for (const Node& n : nodes_)
            for (int i : n.inputs)
                if (i != kBlack)
                    ++nodes_[i].consumers;
        for (int i : rootNodes)
            if (i != kBlack)
                ++nodes_[i].consumers;
        // Needs the finished plan, which tells whether a frame store is used, and must come before
        // Compute, which may ask for black at this size.
        FindRaster();
        for (int i : order_) {
            nodes_[i].frame = Compute(nodes_[i]);
            ++result_.blocksComputed;
            // The counts drop only after the block is computed, so TakeInput sees its own read
            // still included.
            for (int in : nodes_[i].inputs)
                if (in != kBlack && --nodes_[in].consumers == 0)
                    nodes_[in].frame = Frame{};  // nobody else reads it: free it now
        }
        // A root's frame is moved out by its last asker (each asker holds a count).
        result_.frames.reserve(rootNodes.size());
        for (int i : rootNodes) {
            if (i == kBlack)
                result_.frames.push_back(BlackFrame(width_, height_));  // made by the workers, not copied
            else if (--nodes_[i].consumers == 0)
                result_.frames.push_back(std::move(nodes_[i].frame));
            else
                result_.frames.push_back(nodes_[i].frame);
        }
        // A member is not moved implicitly on return; without the move all the frames would be
        // copied.
        return std::move(result_);
    }

private:
    // The order of the list is what Compute indexes by: link A before link B, background before
    // foreground. Blocks without routed inputs give an empty list.
    std::vector<uint32_t> InputsOf(const BlockOutput& b) {
        switch (b.kind) {
        case BlockKind::DualLinkIn:
            return {DualLinkInInput(b.unit, 0), DualLinkInInput(b.unit, 1)};
        case BlockKind::DualLinkOut:
            return {DualLinkOutInput(b.unit)};
        case BlockKind::CscVideo:
            return {CscVideoInput(b.unit)};
        case BlockKind::Lut1D:
            return {LutInput(b.unit)};
        case BlockKind::Lut3D:
        case BlockKind::VeliaEngine:
            return {kLut3DInput};
        case BlockKind::MixerVideo:
            // The foreground counts only where the mixer mixes it in.
            if (((sources_.Register(MixerControlRegister(b.unit)) >> 24) & 3) == kMixerModeMix)
                return {MixerBackgroundInput(b.unit), MixerForegroundInput(b.unit)};
            return {MixerBackgroundInput(b.unit)};
        default:
            return {};
        }
    }

    void FindRaster() {
        // The lowest-numbered input with a picture sets the size even if no asked route leads to
        // it.
        for (unsigned input = 0; input < kNumInputs; ++input)
            if (const Picture* p = sources_.InputPicture(input)) {
                width_ = p->width;
                height_ = p->height;
                return;
            }
        // Without an input picture, frame stores play at the output format's raster.
        if (framesPlanned_)
            FormatRaster(sources_.Register(0), sources_.Register(267), width_, height_);
    }

    // One black picture of the raster per request, made when first needed.
    const Frame& Black() {
        // A flag rather than a test for an empty frame, since a 0 x 0 raster gives an empty black
        // picture too.
        if (!blackMade_) {
            black_ = BlackFrame(width_, height_);
            blackMade_ = true;
        }
        return black_;
    }

    const Frame& InputFrame(const Node& n, size_t i) {
        return i < n.inputs.size() && n.inputs[i] != kBlack ? nodes_[n.inputs[i]].frame : Black();
    }

    // The input picture to work on in place: taken over when this block is its last reader.
    Frame TakeInput(const Node& n, size_t i) {
        // A count of 1 is this block's own read. If a mixer takes one source for both inputs the
        // count is 2, so the background is copied and the foreground can still be read afterwards.
        if (i < n.inputs.size() && n.inputs[i] != kBlack && nodes_[n.inputs[i]].consumers == 1)
            return std::move(nodes_[n.inputs[i]].frame);
        return InputFrame(n, i);
    }

    Frame Compute(const Node& n) {
        const BlockOutput& b = n.block;
        switch (b.kind) {
        case BlockKind::SdiIn: {
            const Picture* p = sources_.InputPicture(b.unit);
            return p ? SdiInputStream(*p, b.stream) : Black();
        }
        case BlockKind::DualLinkIn:
            // An unrouted link B arrives as the black picture, never as null.
            return DualLinkJoin(InputFrame(n, 0), &InputFrame(n, 1));
        case BlockKind::DualLinkOut:
            return DualLinkSplit(InputFrame(n, 0), b.stream);
        case BlockKind::CscVideo: {
            CscRegisters r;
            const uint32_t base = kFirstCscRegister + kCscBlockStride * b.unit;
            for (uint32_t i = 0; i < kCscBlockSize; ++i)
                r.block[i] = sources_.Register(base + i);
            // The group's mode word is that of its first converter: for unit 5 the block starts at
            // 5440 and the group word is at 5376.
            r.groupMode = sources_.Register(kFirstCscRegister + 4 * kCscBlockStride * (b.unit / 4));
            r.coefficients12 = sources_.Register(kCscCoefficientRegisters[b.unit]);
            r.coefficients34 = sources_.Register(kCscCoefficientRegisters[b.unit] + 1);
            // The input's form comes from the selected source and the output's from the stream,
            // with stream 1 asking for RGB. Both streams of one converter are therefore separate
            // nodes with separate conversions.
            const bool rgbIn = IsRgbForm(SelectedSource(sources_, CscVideoInput(b.unit)));
            Frame f = TakeInput(n, 0);
            ApplyCsc(f, CscFromRegisters(r, rgbIn, b.stream == 1));
            return f;
        }
        case BlockKind::Lut1D: {
            Frame f = TakeInput(n, 0);
            std::vector<uint8_t> table;
            // Apply1DLut gets no length, so a table shorter than its full size is refused here and
            // the output is black.
            if (sources_.Latched1DTable(b.unit, table) && table.size() >= k1DTableBytes)
                Apply1DLut(f, table.data());
            else
                f = Black();  // the unit's tables cannot be had
            return f;
        }
        case BlockKind::Lut3D: {
            Frame f = TakeInput(n, 0);
            std::vector<uint8_t> table;
            // The same rule as for the 1D units: without a complete table the block shows black,
            // not its input.
            if (sources_.Latched3DTable(table) && table.size() >= k3DTableBytes)
                Apply3DLut(f, table.data());
            else
                f = Black();
            return f;
        }
        case BlockKind::VeliaEngine: {
            uint32_t regs[kVeliaRegisterCount];
            for (uint32_t i = 0; i < kVeliaRegisterCount; ++i)
                regs[i] = sources_.Register(kVeliaFirstRegister + i);
            Frame f = TakeInput(n, 0);
            ApplyVeliaEngine(f, VeliaEngineFromRegisters(regs));
            return f;
        }
        case BlockKind::MixerVideo: {  // the background, with a keyed foreground mixed in
            Frame f = TakeInput(n, 0);
            // The second input is present only when the mixer was planned in mix mode.
            if (n.inputs.size() > 1)
                MixPremultiplied(f, InputFrame(n, 1));
            // A background from a frame store may bring its key along; the mixer's output carries
            // none to later blocks.
            f.alpha.clear();
            return f;
        }
        case BlockKind::FrameStore:
            return FrameStorePicture(sources_, b.unit, width_, height_);
        default:
            return Black();
        }
    }

    PixelSources& sources_;
    // Grows only during planning; the frame references used by Compute rely on it staying put
    // after that.
    std::vector<Node> nodes_;
    std::map<uint32_t, int> index_;
    std::vector<int> order_;  // planned nodes, inputs before their readers
    PixelRequestResult result_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Frame black_;
    bool blackMade_ = false;
    bool framesPlanned_ = false;  // a frame store is among the blocks
};

}  // namespace

uint32_t SelectedSource(PixelSources& sources, uint32_t inputCrosspoint) {
    uint32_t reg = 0, lane = 0;
    if (!SelectLocation(inputCrosspoint, reg, lane))
        return 0;
    // Each select register holds four 8-bit selects: lane 2 is bits 16 to 23.
    return (sources.Register(reg) >> (8 * lane)) & 0xFF;
}

PixelRequestResult RenderInputs(PixelSources& sources, const std::vector<uint32_t>& inputCrosspoints) {
    return Request(sources).Run(inputCrosspoints);
}

}  // namespace kvx3sim
