/* Structures whose layout the object saver must reproduce, compiled for the
   target platforms; each initialised constant is read back from the object
   file and compared with the saver's image of the same values. */

#ifdef __powerpc__
typedef long double kind8; /* built with -mlong-double-64 */
#else
typedef double kind8;
#endif

struct float2 { float x, y; };
struct float3 { float x, y, z; };

struct byte_word { char c; int i; };
const struct byte_word s_byte_word = {0x5A, 0x11223344};

struct all_kinds {
  signed char a;
  unsigned char b;
  short c;
  unsigned short d;
  int e;
  long f;
  unsigned g;
  long long h;
  kind8 i;
  float j;
  struct float2 k;
  struct float3 l;
};
const struct all_kinds s_all_kinds = {-3, 200, -1234, 0xBEEF, -123456789, 0x01020304, 0xA0B0C0D0u,
                                      0x1122334455667788ll, 0.3125, 1.25f, {0.5f, -2.0f}, {3.0f, 4.0f, 5.0f}};

struct padded_tail { kind8 d; char c; };
const struct padded_tail s_padded_tail = {-1.5, 7};

struct inner { char a; short s; };
struct nested { char c; struct inner in; long long q; char e; };
const struct nested s_nested = {1, {2, 0x0304}, 0x0506070809101112ll, 13};

struct with_union {
  char c;
  union { short s; kind8 d; } u;
  char after;
};
const struct with_union s_with_union = {1, {.s = 0x0102}, 7};

struct bits { unsigned a : 3; unsigned b : 1; unsigned c : 5; };
const struct bits s_bits = {5, 1, 17};

struct arrays { char c; short three[3]; int two[2]; };
const struct arrays s_arrays = {9, {0x0102, 0x0304, 0x0506}, {0x0A0B0C0D, -2}};

struct pointers { char c; const void* p; short s; };
const struct pointers s_pointers = {4, 0, 0x1234};

struct base { int x; char y; };
struct derived { struct base b; short z; };
const struct derived s_derived = {{0x01020304, 5}, 0x0607};

/* A polymorphic object starts with its table pointer, written as zero. */
struct poly_base { const void* vtable; int x; };
struct poly_derived { struct poly_base b; char y; };
const struct poly_derived s_poly_derived = {{0, 0x11223344}, 0x55};

/* A union is as long as its longest member rounded up to its alignment. */
struct odd_union { union { char three[3]; short s; } u; char after; };
const struct odd_union s_odd_union = {{.three = {1, 2, 3}}, 4};
