#include "model/algorithms/earclip/EarClipper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace algorithms::earclip {

struct EarClipper::Node
{
    Node(std::size_t index_, double x_, double y_) : index(index_), x(x_), y(y_) {}

    const std::size_t index;
    const double x;
    const double y;
    Node *prev = nullptr;
    Node *next = nullptr;
    // Neighbours in z-order and the z key; used only when the ring is indexed.
    Node *prevZ = nullptr;
    Node *nextZ = nullptr;
    uint32_t z = 0;
};

namespace {

using Node = EarClipper::Node;

bool coincide(const Node *a, const Node *b)
{
    return a->x == b->x && a->y == b->y;
}

// Negative when p, q, r turn counter-clockwise (y up), positive when clockwise.
double area(const Node *p, const Node *q, const Node *r)
{
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

int sign(double v)
{
    return (v > 0) - (v < 0);
}

bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py)
{
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py)
        && (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

bool pointInTriangle(const Node *a, const Node *b, const Node *c, const Node *p)
{
    return pointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y);
}

bool onSegmentBox(const Node *p, const Node *q, const Node *r)
{
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y)
        && q->y >= std::min(p->y, r->y);
}

// Segment p1-q1 against p2-q2; touching counts as crossing.
bool segmentsCross(const Node *p1, const Node *q1, const Node *p2, const Node *q2)
{
    const int o1 = sign(area(p1, q1, p2));
    const int o2 = sign(area(p1, q1, q2));
    const int o3 = sign(area(p2, q2, p1));
    const int o4 = sign(area(p2, q2, q1));
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && onSegmentBox(p1, p2, q1)) || (o2 == 0 && onSegmentBox(p1, q2, q1))
        || (o3 == 0 && onSegmentBox(p2, p1, q2)) || (o4 == 0 && onSegmentBox(p2, q1, q2));
}

bool locallyInside(const Node *a, const Node *b)
{
    if (area(a->prev, a, a->next) < 0)
        return area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0;
    return area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
}

bool sectorContainsSector(const Node *m, const Node *p)
{
    return area(m->prev, m, p->prev) < 0 && area(p->next, m, m->next) < 0;
}

// Clockwise measure of the corner at s, in (0, 2*pi].
double cornerMeasure(const Node *s)
{
    const double ux = s->prev->x - s->x, uy = s->prev->y - s->y;
    const double vx = s->next->x - s->x, vy = s->next->y - s->y;
    const double theta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    return theta >= 0 ? 2 * M_PI - theta : -theta;
}

// A node coinciding with b: whether its edges cross the diagonal a-c (true blocks the ear).
bool twinBlocksEar(const Node *a, const Node *c, const Node *p)
{
    const Node *pp = p->prev;
    const Node *pn = p->next;
    if (coincide(pp, c)) {
        if (coincide(pn, a))
            return true;
        if (coincide(pn, pp))
            return false;
        return segmentsCross(p, pn, a, c);
    }
    if (coincide(pp, pn) && coincide(pp, a))
        return false;
    if (segmentsCross(p, pp, a, c))
        return true;
    if (coincide(pn, a))
        return false;
    return segmentsCross(p, pn, a, c);
}

// Whether node p (neither a, b nor c) keeps b from being an ear.
bool blocksEar(const Node *a, const Node *b, const Node *c, const Node *p)
{
    if (coincide(p, a) || coincide(p, c))
        return false;
    if (coincide(p, b))
        return twinBlocksEar(a, c, p);
    return pointInTriangle(a, b, c, p);
}

} // namespace

struct EarClipper::Private
{
    std::vector<std::size_t> indices;
    std::size_t vertexCount = 0;

    // Node pool: blocks of blockSize nodes, freed together at the end of a run.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::vector<Node *> created;
    std::size_t blockSize = 1;
    std::size_t usedInBlock = 0;

    // Z-order index of the ring, when used.
    bool indexed = false;
    double minX = 0, minY = 0, invSize = 0;

    ~Private() { clear(); }

    void clear()
    {
        for (Node *n : created)
            n->~Node();
        created.clear();
        blocks.clear();
        usedInBlock = 0;
        indexed = false;
    }

    Node *createNode(std::size_t index, double x, double y)
    {
        if (blocks.empty() || usedInBlock == blockSize) {
            blocks.emplace_back(new unsigned char[blockSize * sizeof(Node)]);
            usedInBlock = 0;
        }
        void *slot = blocks.back().get() + usedInBlock * sizeof(Node);
        ++usedInBlock;
        Node *node = new (slot) Node(index, x, y);
        created.push_back(node);
        return node;
    }

    Node *insertNode(std::size_t index, double x, double y, Node *last)
    {
        Node *p = createNode(index, x, y);
        if (!last) {
            p->prev = p;
            p->next = p;
        } else {
            p->next = last->next;
            p->prev = last;
            last->next->prev = p;
            last->next = p;
        }
        return p;
    }

    void unlinkZ(Node *p)
    {
        if (!indexed)
            return;
        if (p->prevZ)
            p->prevZ->nextZ = p->nextZ;
        if (p->nextZ)
            p->nextZ->prevZ = p->prevZ;
        p->prevZ = p->nextZ = nullptr;
    }

    // Takes v out of its ring, collapsing zero-width spikes around it; returns the last
    // node taken out (its prev and next still lead into the ring).
    Node *removeVertex(Node *v)
    {
        for (;;) {
            bool merged = false;
            if (v->prev != v->next && coincide(v->prev, v->next)) {
                Node *gone = v->next;
                Node *after = gone->next;
                v->prev->next = after;
                after->prev = v->prev;
                v->next = after;
                unlinkZ(gone);
                merged = true;
            } else {
                v->prev->next = v->next;
                v->next->prev = v->prev;
            }
            unlinkZ(v);
            Node *q = v->prev;
            if (q->prev == q || q->prev->prev == q)
                return v;
            if (coincide(q->prev, q->next)) {
                v = q;
                continue;
            }
            if (merged)
                return v;
            Node *t = v->next;
            if (coincide(t->prev, t->next)) {
                v = t;
                continue;
            }
            return v;
        }
    }

    Node *linkRing(const std::vector<SectionPoint> &points, bool clockwise)
    {
        const std::size_t n = points.size();
        Node *last = nullptr;
        if (n > 0) {
            double sum = 0;
            for (std::size_t i = 0, j = n - 1; i < n; j = i++)
                sum += (double(points[j][0]) - double(points[i][0])) * (double(points[i][1]) + double(points[j][1]));
            if (clockwise == (sum > 0)) {
                for (std::size_t i = 0; i < n; ++i)
                    last = insertNode(vertexCount + i, points[i][0], points[i][1], last);
            } else {
                for (std::size_t i = n; i-- > 0;)
                    last = insertNode(vertexCount + i, points[i][0], points[i][1], last);
            }
            if (last != last->next && coincide(last, last->next)) {
                removeVertex(last);
                last = last->next;
            }
        }
        vertexCount += n;
        return last;
    }

    static Node *leftmost(Node *start)
    {
        Node *p = start, *left = start;
        do {
            if (p->x < left->x || (p->x == left->x && p->y < left->y))
                left = p;
            p = p->next;
        } while (p != start);
        return left;
    }

    // The first outer node (from the handle) that coincides with a node of the hole, paired
    // with the first hole node (from its leftmost) at that place.
    static Node *findSharedVertex(Node *outer, Node *hole, Node **outerMatch)
    {
        std::vector<std::pair<double, double>> holePoints;
        Node *h = hole;
        do {
            // A coordinate that is not a number coincides with nothing.
            if (!std::isnan(h->x) && !std::isnan(h->y))
                holePoints.emplace_back(h->x, h->y);
            h = h->next;
        } while (h != hole);
        std::sort(holePoints.begin(), holePoints.end());
        Node *o = outer;
        do {
            if (!std::isnan(o->x) && !std::isnan(o->y)
                && std::binary_search(holePoints.begin(), holePoints.end(), std::make_pair(o->x, o->y))) {
                h = hole;
                do {
                    if (coincide(h, o)) {
                        *outerMatch = o;
                        return h;
                    }
                    h = h->next;
                } while (h != hole);
            }
            o = o->next;
        } while (o != outer);
        return nullptr;
    }

    static Node *findBridge(Node *hole, Node *outer)
    {
        const double hx = hole->x, hy = hole->y;
        double qx = -std::numeric_limits<double>::infinity();
        Node *m = nullptr;
        Node *p = outer;
        do {
            const Node *s = p->next;
            if (hy <= p->y && hy >= s->y && s->y != p->y) {
                const double x = p->x + (hy - p->y) * (s->x - p->x) / (s->y - p->y);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = p->x < s->x ? p : p->next;
                    if (x == hx)
                        return m;
                }
            }
            p = p->next;
        } while (p != outer);
        if (!m)
            return nullptr;

        Node *const stop = m;
        const double mx = m->x, my = m->y;
        double tanMin = std::numeric_limits<double>::infinity();
        p = m;
        do {
            if (hx >= p->x && p->x >= mx && hx != p->x
                && pointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
                const double tan = std::abs(hy - p->y) / (hx - p->x);
                if (locallyInside(p, hole)
                    && (tan < tanMin || (tan == tanMin && (p->x > m->x || sectorContainsSector(m, p))))) {
                    m = p;
                    tanMin = tan;
                }
            }
            p = p->next;
        } while (p != stop);
        return m;
    }

    // Joins hole node h to outer node o; returns the outer node that becomes the handle.
    Node *join(Node *h, Node *o)
    {
        // Of coinciding hole nodes the one with the widest corner is joined; h wins ties.
        Node *chosen = h;
        double best = -1;
        for (Node *s = h->next; s != h; s = s->next) {
            if (!coincide(s, h))
                continue;
            if (best < 0)
                best = cornerMeasure(h);
            const double measure = cornerMeasure(s);
            if (measure > best) {
                best = measure;
                chosen = s;
            }
        }
        h = chosen;

        if (coincide(h, o)) {
            Node *hp = h->prev;
            Node *op = o->prev;
            op->next = h;
            h->prev = op;
            hp->next = o;
            o->prev = hp;
        } else if (h->next == h) {
            Node *o2 = createNode(o->index, o->x, o->y);
            Node *on = o->next;
            o->next = h;
            h->prev = o;
            h->next = o2;
            o2->prev = h;
            o2->next = on;
            on->prev = o2;
        } else {
            Node *o2 = createNode(o->index, o->x, o->y);
            Node *h2 = createNode(h->index, h->x, h->y);
            Node *on = o->next;
            Node *hp = h->prev;
            o->next = h;
            h->prev = o;
            o2->next = on;
            on->prev = o2;
            h2->next = o2;
            o2->prev = h2;
            hp->next = h2;
            h2->prev = hp;
        }
        return o;
    }

    Node *eliminateHoles(const SectionList &sections, Node *outer)
    {
        std::vector<Node *> queue;
        for (std::size_t k = 1; k < sections.size(); ++k) {
            if (Node *list = linkRing(sections[k], false))
                queue.push_back(leftmost(list));
        }
        // Holes with equal leftmost x keep their section order, so results repeat.
        std::stable_sort(queue.begin(), queue.end(), [](const Node *a, const Node *b) { return a->x < b->x; });
        for (Node *h : queue) {
            Node *o = nullptr;
            Node *shared = findSharedVertex(outer, h, &o);
            if (shared) {
                outer = join(shared, o);
                continue;
            }
            o = findBridge(h, outer);
            if (o)
                outer = join(h, o);
        }
        return outer;
    }

    uint32_t zOrder(double x, double y) const
    {
        uint32_t ix = uint32_t((x - minX) * invSize);
        uint32_t iy = uint32_t((y - minY) * invSize);
        ix = (ix | (ix << 8)) & 0x00FF00FF;
        ix = (ix | (ix << 4)) & 0x0F0F0F0F;
        ix = (ix | (ix << 2)) & 0x33333333;
        ix = (ix | (ix << 1)) & 0x55555555;
        iy = (iy | (iy << 8)) & 0x00FF00FF;
        iy = (iy | (iy << 4)) & 0x0F0F0F0F;
        iy = (iy | (iy << 2)) & 0x33333333;
        iy = (iy | (iy << 1)) & 0x55555555;
        return ix | (iy << 1);
    }

    // Builds the z-order list of the ring; returns false when the ring's extent cannot be
    // keyed (infinite or empty), in which case the plain scan is used.
    bool indexRing(Node *start)
    {
        std::vector<Node *> nodes;
        double maxX = start->x, maxY = start->y;
        minX = start->x;
        minY = start->y;
        Node *p = start;
        do {
            nodes.push_back(p);
            minX = std::min(minX, p->x);
            minY = std::min(minY, p->y);
            maxX = std::max(maxX, p->x);
            maxY = std::max(maxY, p->y);
            p = p->next;
        } while (p != start);
        const double size = std::max(maxX - minX, maxY - minY);
        if (!(size > 0) || !std::isfinite(size))
            return false;
        invSize = 32767.0 / size;
        for (Node *n : nodes)
            n->z = zOrder(n->x, n->y);
        std::sort(nodes.begin(), nodes.end(), [](const Node *a, const Node *b) { return a->z < b->z; });
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->prevZ = i > 0 ? nodes[i - 1] : nullptr;
            nodes[i]->nextZ = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
        }
        indexed = true;
        return true;
    }

    bool isEar(const Node *b) const
    {
        const Node *a = b->prev;
        const Node *c = b->next;
        if (coincide(a, c))
            return false;
        if (area(a, b, c) >= 0)
            return false;
        if (indexed)
            return isEarIndexed(a, b, c);
        for (const Node *p = c->next; p != a; p = p->next) {
            if (blocksEar(a, b, c, p))
                return false;
        }
        return true;
    }

    // The same verdict as the plain scan: only nodes in the triangle's box can block it.
    bool isEarIndexed(const Node *a, const Node *b, const Node *c) const
    {
        const double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        const double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        const uint32_t minZ = zOrder(x0, y0), maxZ = zOrder(x1, y1);
        auto blocks = [&](const Node *p) {
            return p != a && p != b && p != c && p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1
                && blocksEar(a, b, c, p);
        };
        for (const Node *p = b->prevZ; p && p->z >= minZ; p = p->prevZ) {
            if (blocks(p))
                return false;
        }
        for (const Node *p = b->nextZ; p && p->z <= maxZ; p = p->nextZ) {
            if (blocks(p))
                return false;
        }
        return true;
    }

    void cutEars(Node *e)
    {
        Node *stop = e;
        while (e->prev != e->next) {
            Node *a = e->prev, *b = e, *c = e->next;
            if (isEar(b)) {
                indices.push_back(a->index);
                indices.push_back(b->index);
                indices.push_back(c->index);
                Node *r = removeVertex(b);
                e = stop = r->next->next;
                continue;
            }
            if (c == stop)
                return;
            e = c;
        }
    }
};

EarClipper::EarClipper() : d(new Private) {}

EarClipper::~EarClipper() = default;

std::vector<std::size_t> EarClipper::run(const SectionList &sections)
{
    d->clear();
    d->indices.clear();
    d->vertexCount = 0;
    if (sections.empty())
        return {};

    // Pool block size and index reserve from the leading sections' points.
    std::size_t leading = 0;
    long budget = 80;
    for (const auto &section : sections) {
        leading += section.size();
        budget -= long(section.size());
        if (budget < 0)
            break;
    }
    d->blockSize = std::max<std::size_t>(1, 3 * leading / 2);
    d->indices.reserve(leading + sections[0].size());

    Node *outer = d->linkRing(sections[0], true);
    if (outer && outer->prev != outer->next) {
        if (sections.size() > 1)
            outer = d->eliminateHoles(sections, outer);
        std::size_t ringSize = 0;
        Node *p = outer;
        do {
            ++ringSize;
            p = p->next;
        } while (p != outer && ringSize <= mIndexThreshold);
        if (ringSize > mIndexThreshold)
            d->indexRing(outer);
        d->cutEars(outer);
    }
    std::vector<std::size_t> result = std::move(d->indices);
    d->indices = {};
    d->clear();
    return result;
}

} // namespace algorithms::earclip
