/*
 * Builds three small SNR1 program modules for developer-tool tests. Each writes its tables at the
 * fixed offsets declared in the header and exports the symbols the tools look up. Each function
 * starts a fresh Snr1Writer, fills it and returns it by value.
 */
#include "support/dev_disc_writer.hpp"

#include <bit>

namespace test_support {

Snr1Writer sound_module(const std::vector<std::uint16_t>& tracks) {
    Snr1Writer m;
    // 73 words are written, for track numbers 0 to 72, so the table spans 18800 to 18946. An empty
    // list yields all 0xFFFF.
    for (std::uint32_t t = 0; t <= 72; ++t) {
        m.u16(sound_table_offset + 2 * t, t < tracks.size() ? tracks[t] : 0xFFFF);
    }
    m.symbol("SndTest_Start", 0x40).symbol("sndFileTbl", sound_table_offset);
    return m;
}

Snr1Writer camera_module(const std::vector<ShotRecord>& shots) {
    Snr1Writer m;
    // Space is reserved through the end of the 360th record before any record is written.
    m.reserve(shot_records_offset + 360 * 44);
    for (const ShotRecord& s : shots) {
        // A record lies at 44 times its index past the table start, so index 3 starts at
        // 1,009,356.
        const std::uint32_t at = shot_records_offset + 44 * s.index;
        m.u16(at, s.present).u16(at + 2, s.relative).u32(at + 40, static_cast<std::uint32_t>(s.frames));
        for (std::uint32_t c = 0; c < 3; ++c)
            m.u32(at + 4 + 4 * c, std::bit_cast<std::uint32_t>(s.position[c]));
        for (std::uint32_t c = 0; c < 4; ++c)
            m.u32(at + 16 + 4 * c, std::bit_cast<std::uint32_t>(s.rotation[c]));
        m.u32(at + 32, std::bit_cast<std::uint32_t>(s.fov))
            .u16(at + 36, static_cast<std::uint16_t>(s.near))
            .u16(at + 38, static_cast<std::uint16_t>(s.far));
    }
    m.symbol("STST_StartSentoTest", 0x40).symbol("SEC_StartCameraTest", 0x44);
    return m;
}

Snr1Writer field_module(const std::vector<MapName>& names) {
    Snr1Writer m;
    m.reserve(map_name_text_offset);
    // The name texts follow the 710 records one after another, each taking its length plus one
    // byte. For example, names "a" and "bc" land at 0x1E30 and 0x1E32.
    std::uint32_t text_at = map_name_text_offset;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const MapName& n = names[i];
        const auto record = map_names_offset + 8 * static_cast<std::uint32_t>(i);
        // Maps from 657 up get a name record but no room id.
        if (n.map < 657) m.u16(map_room_ids_offset + 2 * n.map, n.room_id);
        // The relocation ties the record's address word to the text offset, so the loader can fill
        // in the name's address.
        m.u32(record, text_at).u32(record + 4, n.map).text(text_at, n.name).relocation(record, text_at);
        text_at += static_cast<std::uint32_t>(n.name.size()) + 1;
    }
    m.symbol("FMAP_haichi", 0x40)
        .symbol("FMAP_glb_map2fileId", map_room_ids_offset)
        .symbol("num2mapname", map_names_offset);
    return m;
}

}  // namespace test_support
