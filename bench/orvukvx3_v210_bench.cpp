// Packing and unpacking a UHD frame in the packed 10-bit 4:2:2 (v210) layout, beside
// libavcodec's v210 encoder and decoder on the same picture and a memcpy of the unpacked frame.
#include "kvx3utilspixels.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 3840;
constexpr uint32_t kHeight = 2160;

struct UhdFrames
{
    // Must stay declared before packed: members are initialised in declaration order, and the
    // constructor sizes packed from rowBytes.
    uint32_t rowBytes = CalcRowBytesForFormat(KVX3_FBF_10BIT_YCBCR, kWidth);
    std::vector<uint16_t> components; // Cb Y Cr Y per pixel pair, line after line
    std::vector<uint8_t> packed;

    UhdFrames() : components(size_t(kWidth) * 2 * kHeight), packed(size_t(rowBytes) * kHeight)
    {
        // The multiplication scatters neighbouring indexes, and the remainder plus 4 keeps each
        // value within 4 to 1019, clear of the codes that 10-bit video reserves for sync at both
        // ends. For i = 1, 2654435761 >> 7 is 20737779, its remainder by 1016 is 203, and the
        // component becomes 207.
        for (size_t i = 0; i < components.size(); ++i)
            components[i] = uint16_t(4 + (i * 2654435761u >> 7) % 1016);
        // Packing here gives the unpack and decode benchmarks valid input even when a filter
        // leaves BM_V210Pack out.
        PackAll();
    }
    void PackAll()
    {
        for (uint32_t line = 0; line < kHeight; ++line)
            PackLine_16BitYUVto10BitYUV(&components[size_t(line) * kWidth * 2],
                                        reinterpret_cast<uint32_t*>(&packed[size_t(line) * rowBytes]),
                                        kWidth);
    }
};

UhdFrames& Frames()
{
    // Built on the first call and shared by all benchmarks of this program. They reach it before
    // their timed loops, so filling the picture is not measured.
    static UhdFrames frames;
    return frames;
}

void BM_V210Pack(benchmark::State& state)
{
    UhdFrames& f = Frames();
    for (auto _ : state)
    {
        f.PackAll();
        benchmark::DoNotOptimize(f.packed.data());
        // Together with DoNotOptimize this makes the compiler treat the written buffer as
        // observed, so the work cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    // Pack, unpack, encode and decode all count the packed size, so their byte rates compare
    // directly. The memcpy benchmark counts the unpacked size, 3840 * 2 * 2160 * 2 = 33,177,600
    // bytes, and its rate has another base.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.packed.size()));
}
BENCHMARK(BM_V210Pack)->Unit(benchmark::kMillisecond);

void BM_V210Unpack(benchmark::State& state)
{
    UhdFrames& f = Frames();
    // Three spare components lie past the frame, so a write of up to that many beyond the end of
    // the last line stays inside the vector.
    std::vector<uint16_t> out(f.components.size() + 3);
    for (auto _ : state)
    {
        for (uint32_t line = 0; line < kHeight; ++line)
            UnpackLine_10BitYUVto16BitYUV(reinterpret_cast<const uint32_t*>(&f.packed[size_t(line) * f.rowBytes]),
                                          &out[size_t(line) * kWidth * 2], kWidth);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.packed.size()));
}
BENCHMARK(BM_V210Unpack)->Unit(benchmark::kMillisecond);

void BM_MemcpyUnpackedFrame(benchmark::State& state)
{
    UhdFrames& f = Frames();
    std::vector<uint16_t> out(f.components.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), f.components.data(), f.components.size() * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.components.size() * 2));
}
BENCHMARK(BM_MemcpyUnpackedFrame)->Unit(benchmark::kMillisecond);

// The same picture as planar yuv422p10le for libavcodec.
AVFrame* PlanarFrame()
{
    UhdFrames& f = Frames();
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV422P10LE;
    frame->width = kWidth;
    frame->height = kHeight;
    // Format, width and height must be set before this call, which sizes the three planes from
    // them. The caller owns the returned frame and frees it.
    av_frame_get_buffer(frame, 64);
    for (uint32_t line = 0; line < kHeight; ++line)
    {
        const uint16_t* c = &f.components[size_t(line) * kWidth * 2];
        // linesize is in bytes and may include alignment padding, so the line offset is added to
        // the byte pointer before the cast to 16-bit samples.
        auto* y = reinterpret_cast<uint16_t*>(frame->data[0] + size_t(line) * frame->linesize[0]);
        auto* u = reinterpret_cast<uint16_t*>(frame->data[1] + size_t(line) * frame->linesize[1]);
        auto* v = reinterpret_cast<uint16_t*>(frame->data[2] + size_t(line) * frame->linesize[2]);
        for (uint32_t p = 0; p < kWidth / 2; ++p)
        {
            // Each group of four components holds two pixels that share one Cb and one Cr. For p =
            // 1, components 4 to 7 go to u[1], y[2], v[1] and y[3].
            u[p] = c[4 * p];
            y[2 * p] = c[4 * p + 1];
            v[p] = c[4 * p + 2];
            y[2 * p + 1] = c[4 * p + 3];
        }
    }
    return frame;
}

AVCodecContext* OpenCodec(bool encoder)
{
    const AVCodec* codec = encoder ? avcodec_find_encoder(AV_CODEC_ID_V210)
                                   : avcodec_find_decoder(AV_CODEC_ID_V210);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The size has to come from here for the decoder too, since v210 data carries no header that
    // states it.
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    ctx->time_base = AVRational{1, 25};
    // One thread keeps the comparison fair with the line loops above, which run on the calling
    // thread.
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    return ctx;
}

void BM_AvcodecV210Encode(benchmark::State& state)
{
    AVFrame* frame = PlanarFrame();
    AVCodecContext* ctx = OpenCodec(true);
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state)
    {
        // Every v210 picture is coded on its own, so one frame sent gives one packet back. The
        // same frame is sent each time, and releasing the packet is part of the measured time.
        avcodec_send_frame(ctx, frame);
        avcodec_receive_packet(ctx, packet);
        benchmark::DoNotOptimize(packet->data);
        av_packet_unref(packet);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frames().packed.size()));
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    av_frame_free(&frame);
}
BENCHMARK(BM_AvcodecV210Encode)->Unit(benchmark::kMillisecond);

void BM_AvcodecV210Decode(benchmark::State& state)
{
    UhdFrames& f = Frames();
    AVCodecContext* ctx = OpenCodec(false);
    AVPacket* packet = av_packet_alloc();
    // av_new_packet adds the zeroed padding that decoders may read past the payload; wrapping
    // f.packed directly would lack it.
    av_new_packet(packet, int(f.packed.size()));
    std::memcpy(packet->data, f.packed.data(), f.packed.size());
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state)
    {
        avcodec_send_packet(ctx, packet);
        avcodec_receive_frame(ctx, frame);
        benchmark::DoNotOptimize(frame->data[0]);
        // Dropping the reference lets the decoder reuse the picture buffer for the next iteration
        // instead of holding on to this one.
        av_frame_unref(frame);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.packed.size()));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}
BENCHMARK(BM_AvcodecV210Decode)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
