#include "host/plot/drawing.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

#include "host/host_format.h"

namespace vuv::plot {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// A decimal number as both readers take it: dxflib reads reals with a
// stream and integers with strtol, which agree only on plain decimals
// (a stream reads "0x10" as 0, strtod as 16).
bool is_number(const std::string& t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == t.size() && std::isfinite(std::strtod(t.c_str(), nullptr));
}

// Group codes whose values are numbers (reals and integers alike).
bool numeric_code(long c) {
    return (c >= 10 && c <= 99) || (c >= 110 && c <= 149) || (c >= 160 && c <= 179) ||
           (c >= 210 && c <= 239) || (c >= 270 && c <= 289) || (c >= 370 && c <= 389) ||
           (c >= 400 && c <= 409) || (c >= 420 && c <= 429) || (c >= 440 && c <= 459) ||
           (c >= 460 && c <= 469) || (c >= 1010 && c <= 1071);
}

// One group: its code, its value as dxflib's own reader hands it on (the
// line end removed, nothing else), and the line the value stands on.
struct group {
    long code;
    std::string value;
    size_t line;
};

// The file's lines: a byte-order mark before the first is skipped, as
// scripts skip it; lines end in LF, CR LF, or CR alone.
std::vector<std::string> split_lines(const std::string& bytes) {
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const char end_char = bytes.find('\n') == std::string::npos ? '\r' : '\n';
    std::vector<std::string> lines;
    for (size_t i = start; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == end_char) {
            if (i == bytes.size() && start == i) break;
            std::string l = bytes.substr(start, i - start);
            while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
            lines.push_back(std::move(l));
            start = i + 1;
        } else if (bytes[i] == '\0') {
            throw plot_error("line " + std::to_string(lines.size() + 1) + ": binary data, not a DXF text file");
        }
    }
    return lines;
}

// dxflib reads whatever it is given and never reports a damaged file, so
// the framing is checked before the library sees it: pairs of lines, a
// group code in 0..1071 on the first, a number where the code asks for one,
// and the EOF marker at the end. The groups up to EOF are returned; what
// follows it is not part of the drawing.
// dxflib reads a line into a buffer of DL_DXF_MAXLINE bytes and cuts a
// longer one, the rest of it then taken for groups of their own.
constexpr size_t max_value = DL_DXF_MAXLINE - 1;

std::vector<group> read_groups(const std::string& bytes) {
    static const char binary_sentinel[] = "AutoCAD Binary DXF";
    if (bytes.compare(0, sizeof binary_sentinel - 1, binary_sentinel) == 0) {
        throw plot_error("binary DXF is not supported; save the drawing as ASCII DXF");
    }
    if (bytes.empty()) throw plot_error("empty file, not a DXF drawing");
    const std::vector<std::string> lines = split_lines(bytes);
    std::vector<group> groups;
    for (size_t i = 0; i < lines.size(); i += 2) {
        const std::string code_text = trim(lines[i]);
        const std::string at = "line " + std::to_string(i + 1) + ": ";
        char* end = nullptr;
        const long code = std::strtol(code_text.c_str(), &end, 10);
        if (code_text.empty() || end != code_text.c_str() + code_text.size() || code < 0 || code > 1071) {
            throw plot_error(at + "a group code (0 to 1071) was expected, found \"" + host::excerpt(code_text, 20) + "\"");
        }
        if (i + 1 >= lines.size()) throw plot_error(at + "truncated: group code " + code_text + " has no value");
        if (lines[i + 1].size() > max_value) {
            throw plot_error("line " + std::to_string(i + 2) + ": " + std::to_string(lines[i + 1].size()) +
                             " bytes long; the DXF library reads lines of at most " + std::to_string(max_value) +
                             " bytes");
        }
        const std::string value = trim(lines[i + 1]);
        if (numeric_code(code) && !is_number(value)) {
            throw plot_error("line " + std::to_string(i + 2) + ": group code " + code_text +
                             " takes a number, found \"" + host::excerpt(value, 20) + "\"");
        }
        groups.push_back({code, lines[i + 1], i + 2});
        // Sections are not checked for nesting: drawings written by some
        // programs close the header twice, and readers take that.
        if (code == 0 && value == "EOF") return groups;
    }
    throw plot_error("truncated: the file ends at line " + std::to_string(lines.size()) + " without EOF");
}

// The counts dxflib sizes an array by (new double[k * count]) before it
// reads what they count: each entity's count groups, and the group that
// each occurrence of which is one of what is counted.
struct count_group {
    const char* type;
    long code;
    const char* what;       // "vertex count"
    long counted;           // the group code that starts one of them
    const char* one;        // "vertex"
    const char* many;       // "vertices"
};
const count_group count_groups[] = {
    {"LWPOLYLINE", 90, "vertex count", 10, "vertex", "vertices"},
    {"SPLINE", 72, "knot count", 40, "knot", "knots"},
    {"SPLINE", 73, "control point count", 10, "control point", "control points"},
    {"SPLINE", 74, "fit point count", 11, "fit point", "fit points"},
    {"LEADER", 76, "vertex count", 10, "vertex", "vertices"},
};

// A count larger than what follows it in its entity would have dxflib
// allocate and fill (and hand on) that many; negative ones it mistakes.
void check_counts(const std::vector<group>& groups) {
    size_t first = 0;
    while (first < groups.size()) {
        size_t last = first + 1;
        while (last < groups.size() && groups[last].code != 0) ++last;
        const std::string& type = groups[first].value;
        std::map<long, unsigned long> after;   // counted code -> occurrences after the group in hand
        for (size_t i = last; i-- > first + 1;) {
            const group& g = groups[i];
            for (const count_group& c : count_groups) {
                if (type != c.type || g.code != c.code) continue;
                // dxflib's own conversion: strtol, then int.
                const long v = std::strtol(g.value.c_str(), nullptr, 10);
                const std::string at = "line " + std::to_string(g.line) + ": " + type + " " + c.what + " " + trim(g.value);
                if (v < 0) throw plot_error(at + " is negative");
                const unsigned long n = after[c.counted];
                if (static_cast<unsigned long>(v) > n) {
                    throw plot_error(at + ", but " + std::to_string(n) + " " + (n == 1 ? c.one : c.many) +
                                     (n == 1 ? " follows" : " follow"));
                }
            }
            ++after[g.code];
        }
        first = last;
    }
}

// Builds the drawing from dxflib's callbacks. dxflib reports an entity
// when the next one begins; polylines, splines and hatches arrive in
// pieces, which are gathered into `pending_` until the entity ends.
class reader : public DL_CreationAdapter {
public:
    explicit reader(drawing& d) : d_(d) {}

    void finish() { flush(); }

    void processCodeValuePair(unsigned int code, const std::string& value) override {
        if (code == 0) {
            prev_groups_ = std::move(cur_groups_);
            cur_groups_.clear();
        } else {
            cur_groups_.emplace_back(code, value);
        }
        if (code == 0) {
            prev_type_ = cur_type_;
            cur_type_ = value;
            if (value == "SECTION") section_.clear();
            if (section_ == "ENTITIES" && counts_as_entity(value)) ++seen_[value];
            if (section_ == "BLOCKS" && counts_as_entity(value)) ++seen_in_blocks_[value];
        } else if (code == 2 && cur_type_ == "SECTION") {
            section_ = value;
        } else if (section_ == "HEADER" && code == 9) {
            variable_ = trim(value);
        } else if (section_ == "HEADER" && variable_ == "$LWDISPLAY" && code == 290) {
            d_.lineweights_shown = std::strtol(value.c_str(), nullptr, 10) != 0;
        } else if (code == 2 && cur_type_ == "DIMENSION") {
            dim_block_ = value;
        }
    }

    void addLayer(const DL_LayerData& l) override {
        flush();
        const DL_Attributes a = getAttributes();
        layer_info info;
        // A negative colour marks the layer off; its size is the colour
        // (taken as a long: the most negative int has no int negation).
        const long colour = std::labs(static_cast<long>(a.getColor()));
        info.color = colour == 0 || colour > 255 ? 7 : static_cast<int>(colour);
        info.color24 = a.getColor24();
        info.off = a.getColor() < 0 || l.off;
        info.frozen = (l.flags & 1) != 0;
        info.linetype = upper(a.getLinetype());
        info.lineweight = group_int(370, -3);
        d_.layers[upper(l.name)] = info;
    }

    void addLinetype(const DL_LinetypeData& t) override {
        flush();
        d_.dashed_linetypes[upper(t.name)] = t.numberOfDashes > 0;
    }

    void addTextStyle(const DL_StyleData& st) override {
        flush();
        d_.style_widths[upper(st.name)] = st.widthFactor;
    }

    void addBlock(const DL_BlockData& b) override {
        flush();
        block_ = upper(b.name);
        d_.blocks[block_].base = {b.bpx, b.bpy};
    }
    void endBlock() override {
        flush();
        block_.clear();
    }

    void addPoint(const DL_PointData& p) override {
        entity& e = start(entity_kind::point);
        e.points = {{p.x, p.y}};
    }
    void addLine(const DL_LineData& l) override {
        entity& e = start(entity_kind::line);
        e.points = {{l.x1, l.y1}, {l.x2, l.y2}};
    }
    void addArc(const DL_ArcData& a) override {
        centred(entity_kind::arc, a.cx, a.cy, a.angle1, a.angle2).radius = a.radius;
    }
    void addCircle(const DL_CircleData& c) override {
        centred(entity_kind::circle, c.cx, c.cy, 0, 0).radius = c.radius;
    }
    void addEllipse(const DL_EllipseData& el) override {
        entity& e = centred(entity_kind::ellipse, el.cx, el.cy, el.angle1, el.angle2);
        e.major = {el.mx, el.my};
        e.ratio = el.ratio;
    }
    void addPolyline(const DL_PolylineData& p) override {
        entity& e = start(entity_kind::polyline);
        e.closed = (p.flags & 1) != 0;
        if ((p.flags & (16 | 64)) != 0) {
            e.kind = entity_kind::unsupported;
            e.reason = "3D meshes are not plotted";
        }
        e.mirrored = mirrored();
        pending_ = true;
        pending_ends_on_entity_ = e.type == "LWPOLYLINE";
        // dxflib passes no widths on. A light polyline has a constant width
        // (43) and, after each vertex, its own start and end widths (40,
        // 41); an old-style one has default widths in its header and
        // widths of its own in each vertex.
        if (pending_ends_on_entity_) {
            const double constant = group_real(43, 0);
            for (const auto& [code, value] : prev_groups_) {
                if (code == 10) {
                    e.start_widths.push_back(constant);
                    e.end_widths.push_back(constant);
                } else if ((code == 40 || code == 41) && !e.start_widths.empty()) {
                    (code == 40 ? e.start_widths : e.end_widths).back() = std::strtod(value.c_str(), nullptr);
                }
            }
        } else {
            default_start_width_ = group_real(40, 0);
            default_end_width_ = group_real(41, 0);
        }
    }
    void addVertex(const DL_VertexData& v) override {
        if (!pending_) return;
        entity& e = last();
        e.points.push_back({v.x, v.y});
        e.bulges.push_back(v.bulge);
        if (!pending_ends_on_entity_) {
            e.start_widths.push_back(group_real(40, default_start_width_));
            e.end_widths.push_back(group_real(41, default_end_width_));
        }
    }
    void endSequence() override { flush(); }

    void addSpline(const DL_SplineData& s) override {
        entity& e = start(entity_kind::spline);
        e.degree = s.degree;
        e.closed = (s.flags & 1) != 0;
        pending_ = true;
        pending_ends_on_entity_ = true;
    }
    void addControlPoint(const DL_ControlPointData& c) override {
        if (!pending_) return;
        last().points.push_back({c.x, c.y});
        last().weights.push_back(c.w);
    }
    void addFitPoint(const DL_FitPointData& f) override {
        if (!pending_) return;
        fit_points_.push_back({f.x, f.y});
    }
    void addKnot(const DL_KnotData& k) override {
        if (!pending_) return;
        last().knots.push_back(k.k);
    }

    void addText(const DL_TextData& t) override { text(start(entity_kind::text), t); }
    void addAttribute(const DL_AttributeData& t) override {
        entity& e = start(entity_kind::text);
        e.type = "ATTRIB";
        text(e, t);
    }
    void addMTextChunk(const std::string& chunk) override { mtext_chunks_ += chunk; }
    void addMText(const DL_MTextData& t) override {
        entity& e = start(entity_kind::mtext);
        e.points = {{t.ipx, t.ipy}};
        e.align = {t.dirx, t.diry};
        // dxflib takes the angle for degrees only in files it wrote itself;
        // every writer means degrees.
        e.angle = group_real(50, 0) * M_PI / 180;
        e.height = t.height;
        e.halign = t.attachmentPoint;
        e.spacing = t.lineSpacingFactor > 0 ? t.lineSpacingFactor : 1;
        e.ref_width = std::isfinite(t.width) && t.width > 0 ? t.width : 0;
        e.width_factor = style_width(t.style);
        e.text = mtext_chunks_ + t.text;
        mtext_chunks_.clear();
    }

    void addInsert(const DL_InsertData& in) override {
        entity& e = start(entity_kind::insert);
        e.block = upper(in.name);
        e.points = {{in.ipx, in.ipy}};
        e.scale = {in.sx, in.sy};
        e.angle = in.angle;
        e.cols = std::max(1, in.cols);
        e.rows = std::max(1, in.rows);
        e.col_spacing = in.colSp;
        e.row_spacing = in.rowSp;
        e.mirrored = mirrored();
    }

    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { dimension(); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { dimension(); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { dimension(); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { dimension(); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { dimension(); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { dimension(); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { dimension(); }

    void addLeader(const DL_LeaderData&) override { start(entity_kind::leader); }
    void addLeaderVertex(const DL_LeaderVertexData& v) override {
        if (!in_progress_ || last().kind != entity_kind::leader) return;
        last().points.push_back({v.x, v.y});
    }

    void addSolid(const DL_SolidData& s) override { corners(start(entity_kind::solid), s); }
    void addTrace(const DL_TraceData& s) override { corners(start(entity_kind::solid), s); }
    void add3dFace(const DL_3dFaceData& s) override { corners(start(entity_kind::face), s); }

    void addHatch(const DL_HatchData& h) override {
        entity& e = start(entity_kind::hatch);
        e.solid_fill = h.solid;
        e.mirrored = mirrored();
        // dxflib passes the pattern's lines on to nobody: they follow group
        // 78 (their count), each opened by its angle (53).
        bool in_pattern = false;
        for (const auto& [code, value] : prev_groups_) {
            const double v = std::strtod(value.c_str(), nullptr);
            if (code == 78) in_pattern = true;
            if (!in_pattern) continue;
            if (code == 98) break;
            if (code == 53) e.pattern.push_back({v, {}, {}, {}});
            if (e.pattern.empty()) continue;
            entity::pattern_line& l = e.pattern.back();
            if (code == 43) l.base.x = v;
            if (code == 44) l.base.y = v;
            if (code == 45) l.offset.x = v;
            if (code == 46) l.offset.y = v;
            if (code == 49) l.dashes.push_back(v);
        }
        pending_ = true;
        pending_ends_on_entity_ = true;
    }
    void addHatchLoop(const DL_HatchLoopData&) override {
        if (pending_) last().loops.emplace_back();
    }
    void addHatchEdge(const DL_HatchEdgeData& ed) override {
        if (!pending_ || last().loops.empty()) return;
        hatch_edge h;
        switch (ed.type) {
        case 0:
            h.t = hatch_edge::type::polyline;
            for (const std::vector<double>& v : ed.vertices) {
                if (v.size() < 2) continue;
                h.points.push_back({v[0], v[1]});
                h.bulges.push_back(v.size() > 2 ? v[2] : 0.0);
            }
            h.closed = true;
            break;
        case 1:
            h.t = hatch_edge::type::line;
            h.a = {ed.x1, ed.y1};
            h.b = {ed.x2, ed.y2};
            break;
        case 2:
        case 3:
            h.t = ed.type == 2 ? hatch_edge::type::arc : hatch_edge::type::ellipse;
            h.centre = {ed.cx, ed.cy};
            h.radius = ed.radius;
            h.major = {ed.mx, ed.my};
            h.ratio = ed.ratio;
            // A clockwise edge keeps its angles measured clockwise; the same
            // curve runs counter-clockwise between the negated angles.
            h.start = ed.ccw ? ed.angle1 : -ed.angle2;
            h.end = ed.ccw ? ed.angle2 : -ed.angle1;
            break;
        case 4:
            h.t = hatch_edge::type::spline;
            h.degree = ed.degree;
            h.knots = ed.knots;
            h.weights = ed.weights;
            for (const std::vector<double>& v : ed.controlPoints) {
                if (v.size() >= 2) h.points.push_back({v[0], v[1]});
            }
            if (h.points.empty()) {
                for (const std::vector<double>& v : ed.fitPoints) {
                    if (v.size() >= 2) h.points.push_back({v[0], v[1]});
                }
                h.degree = 1;
                h.knots.clear();
                h.through_fit_points = true;
            }
            break;
        default:
            return;
        }
        last().loops.back().push_back(std::move(h));
    }

    void addImage(const DL_ImageData&) override { unsupported("raster images are not plotted"); }
    void addXLine(const DL_XLineData&) override { unsupported("construction lines have no extent"); }
    void addRay(const DL_RayData&) override { unsupported("rays have no extent"); }
    void addArcAlignedText(const DL_ArcAlignedTextData&) override { unsupported("arc-aligned text is not plotted"); }

    void endEntity() override {
        if (pending_ && pending_ends_on_entity_) flush();
    }

private:
    // A group of the entity dxflib is reporting, as the file gives it: the
    // first with this code, or `otherwise`.
    double group_real(long code, double otherwise) const {
        for (const auto& [c, v] : prev_groups_) {
            if (c == code) return std::strtod(v.c_str(), nullptr);
        }
        return otherwise;
    }

    // The width factor of a text style; styles come before the entities.
    double style_width(const std::string& style) const {
        auto it = d_.style_widths.find(upper(style));
        return it == d_.style_widths.end() ? 1.0 : it->second;
    }

    int group_int(long code, int otherwise) const {
        const double v = group_real(code, otherwise);
        return v >= -3 && v <= 211 ? static_cast<int>(v) : otherwise;
    }

    static bool counts_as_entity(const std::string& t) {
        return t != "VERTEX" && t != "SEQEND" && t != "ATTRIB" && t != "ENDSEC" && t != "BLOCK" &&
               t != "ENDBLK" && t != "SECTION" && t != "EOF";
    }

    // The entity whose record dxflib is handing over: its name is the one
    // before the group that ended it (for an attribute, the current one).
    entity& start(entity_kind k) {
        flush();
        entity e;
        e.kind = k;
        e.type = prev_type_;
        const DL_Attributes a = getAttributes();
        e.attr.layer = upper(a.getLayer());
        if (e.attr.layer.empty()) e.attr.layer = "0";
        e.attr.color = a.getColor();
        e.attr.color24 = a.getColor24();
        e.attr.linetype = upper(a.getLinetype());
        if (e.attr.linetype.empty()) e.attr.linetype = "BYLAYER";
        e.attr.lineweight = group_int(370, -1);
        ++(block_.empty() ? reported_ : reported_in_blocks_)[e.type];
        target().push_back(std::move(e));
        in_progress_ = true;
        return target().back();
    }
    entity& last() { return target().back(); }
    std::vector<entity>& target() { return block_.empty() ? d_.entities : d_.blocks[block_].entities; }

    void flush() {
        if (pending_) {
            entity& e = last();
            // dxflib opens a loop for the vertex count of a polyline
            // boundary too; such loops stay empty.
            std::erase_if(e.loops, [](const std::vector<hatch_edge>& l) { return l.empty(); });
            if (e.kind == entity_kind::spline && e.points.empty() && !fit_points_.empty()) {
                // Only fit points: the curve passes through them.
                e.points = fit_points_;
                e.through_fit_points = true;
                e.degree = 1;
                e.knots.clear();
                e.weights.clear();
            }
        }
        fit_points_.clear();
        pending_ = false;
    }

    // A curve round a centre, from one angle to another.
    entity& centred(entity_kind k, double cx, double cy, double start_angle, double end_angle) {
        entity& e = start(k);
        e.centre = {cx, cy};
        e.start = start_angle;
        e.end = end_angle;
        e.mirrored = mirrored();
        return e;
    }

    bool mirrored() {
        const DL_Extrusion* x = getExtrusion();
        if (x == nullptr || x->getDirection() == nullptr) return false;
        const double* d = x->getDirection();
        // Set as each entity with a plane of its own is read.
        last().tilted = std::hypot(d[0], d[1]) > 1e-9 * std::max(1.0, std::fabs(d[2]));
        return d[2] < 0;
    }

    void text(entity& e, const DL_TextData& t) {
        e.points = {{t.ipx, t.ipy}};
        e.align = {t.apx, t.apy};
        e.height = t.height;
        e.angle = t.angle * 180.0 / M_PI;
        e.halign = t.hJustification;
        e.valign = t.vJustification;
        e.text_flags = t.textGenerationFlags;
        e.width_factor = group_real(41, style_width(t.style));
        e.text = t.text;
        e.mirrored = mirrored();
        // Text mirrored in x or y by its generation flags reads the same
        // to this plotter; only the placement counts.
    }

    void dimension() {
        entity& e = start(entity_kind::dimension);
        e.block = upper(dim_block_);
        dim_block_.clear();
    }

    template <typename T> void corners(entity& e, const T& s) {
        for (int i = 0; i < 4; ++i) e.points.push_back({s.x[i], s.y[i]});
        e.mirrored = mirrored();
    }

    void unsupported(const char* why) {
        entity& e = start(entity_kind::unsupported);
        e.reason = why;
    }

public:
    // Entities of the ENTITIES section the file holds and those the
    // library reported, by DXF name.
    std::map<std::string, unsigned> seen_, reported_, seen_in_blocks_, reported_in_blocks_;

private:
    drawing& d_;
    std::string block_;
    std::string section_;
    std::string variable_;   // the header variable whose value follows
    std::string cur_type_, prev_type_;
    // The groups of the entity being read and of the one before it: dxflib
    // reports an entity when the next begins, and drops some of what it says.
    std::vector<std::pair<long, std::string>> cur_groups_, prev_groups_;
    std::string dim_block_;
    std::string mtext_chunks_;
    std::vector<vec> fit_points_;
    bool pending_ = false;
    bool pending_ends_on_entity_ = false;
    bool in_progress_ = false;
    double default_start_width_ = 0, default_end_width_ = 0;
};

} // namespace

drawing parse_drawing(const std::string& bytes) {
    const std::vector<group> groups = read_groups(bytes);
    check_counts(groups);

    drawing d;
    reader r(d);
    DL_Dxf dxf;
    // The groups go to the library one by one, as its file reader would
    // hand them on, but none after EOF. Reading an empty stream first sets
    // it up as for a new file.
    std::istringstream nothing;
    dxf.in(nothing, &r);
    // dxflib reads reals with the global locale, as its file reader sets it.
    struct c_locale {
        std::locale old = std::locale::global(std::locale::classic());
        ~c_locale() { std::locale::global(old); }
    } numbers_read_with_a_point;
    // Its handlers read the group from where its reader put it, so each
    // goes in through the reader, a stream of that one group: one stream,
    // refilled, as making a stream a group (its locale looked up anew each
    // time) cost more than the library's reading of it.
    std::istringstream one;
    std::string text;
    auto feed = [&](long code, const std::string& value) {
        text = std::to_string(code);
        text += '\n';
        text += value;
        text += '\n';
        one.str(text);
        one.clear();
        dxf.readDxfGroups(one, &r);
    };
    for (const group& g : groups) {
        r.processCodeValuePair(static_cast<unsigned>(g.code), g.value);
        feed(g.code, g.value);
        if (g.code != 0) continue;
        // An entity without a count of its own would take the one the last
        // entity of its type left in the library: each starts at zero, as
        // the first of its type does.
        for (const count_group& c : count_groups) {
            if (g.value == c.type) feed(c.code, "0");
        }
    }
    r.finish();
    for (const auto& [type, n] : r.seen_) {
        const unsigned got = r.reported_.count(type) ? r.reported_.at(type) : 0;
        if (n > got) d.unread[type] = n - got;
    }
    for (const auto& [type, n] : r.seen_in_blocks_) {
        const unsigned got = r.reported_in_blocks_.count(type) ? r.reported_in_blocks_.at(type) : 0;
        if (n > got) d.unread_in_blocks[type] = n - got;
    }
    return d;
}

drawing read_drawing(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw plot_error("no such file");
    if (!std::filesystem::is_regular_file(path, ec)) throw plot_error("not a regular file");
    std::ifstream f(path, std::ios::binary);
    if (!f) throw plot_error("cannot open the file for reading");
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (f.bad()) throw plot_error("cannot read the file");
    return parse_drawing(bytes);
}

} // namespace vuv::plot
