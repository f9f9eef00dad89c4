// Decoding every message of a table as large as its 16-bit offsets allow:
// about a thousand messages of colour tags, substitutions and page breaks in
// 64 KiB of text. Each lookup scans all offsets for the message's end.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "story/messages.hpp"
#include "support/message_writer.hpp"

namespace {

using test_support::CodedText;
using test_support::MessageTableWriter;

// text_bytes counts only the coded message text, not the table's own bytes.
struct BenchTable {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> ids;
    std::size_t text_bytes = 0;
};

const BenchTable& bench_table() {
    // Built once, on the first call. total starts at 8 and grows by 4 plus the text length per
    // message; messages are added until it reaches 65,336, keeping the table under the 16-bit
    // offset range.
    static const BenchTable table = [] {
        MessageTableWriter writer;
        BenchTable out;
        std::size_t total = 8;
        for (std::uint16_t i = 0; total < 65536 - 200; ++i) {
            CodedText text;
            text.text("Kel").header();
            text.text("Gate ").colour("CL=$FFFF00").text("open").colour("CL=$FFFFFF").text(", ");
            text.substitute(0).page();
            text.text("Take ").substitute(17).text(" to ").menu();
            // Every third message carries a record end and a second sentence.
            if (i % 3 == 0) text.record_end().text("Go north.");
            text.end();
            const auto id = static_cast<std::uint16_t>(3000 + i);
            writer.messages.push_back({id, text.bytes()});
            out.ids.push_back(id);
            out.text_bytes += text.bytes().size();
            total += 4 + text.bytes().size();
        }
        out.bytes = writer.bytes();
        return out;
    }();
    return table;
}

void BM_DecodeEveryMessage(benchmark::State& state) {
    const BenchTable& table = bench_table();
    for (auto _ : state) {
        // A fresh deque on each iteration keeps the output from accumulating across iterations.
        std::deque<EventRecord> out;
        for (std::uint16_t id : table.ids) {
            EventRecord record;
            record.message_id = id;
            decode_message(table.bytes, std::move(record), out, "Aren", "", 12);
        }
        benchmark::DoNotOptimize(out);
    }
    // Items are messages and bytes are text bytes, each multiplied by the iteration count.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.ids.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(table.text_bytes));
    state.counters["messages"] = static_cast<double>(table.ids.size());
}
BENCHMARK(BM_DecodeEveryMessage)->Unit(benchmark::kMillisecond);

}  // namespace
