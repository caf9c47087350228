/*
 * A qemu-user plugin that counts the guest instructions executed inside
 * counted calls: from just after the call instruction of the symbol
 * `quillon_counted_call` up to the instruction at `quillon_counted_return`,
 * where that call returns. The count is inclusive of everything the callee
 * runs (the library, the run-time's division helpers, libc), as callgrind's
 * inclusive cost of the called function is on the host.
 *
 *   qemu-arm -plugin libquillon_insn_count.so,out=FILE[,profile=FILE2] PROGRAM ARGS...
 *
 * writes "calls N\ninstructions M\n" into FILE at exit (to standard error
 * without out=). With profile=, FILE2 gets one line "ADDRESS COUNT" per
 * guest instruction executed inside the counted calls (hexadecimal
 * address, decimal count) for finding where the instructions go. Instructions are counted per
 * translation block as it starts executing; a block always runs to its end here, since the counted
 * code makes no system call that could stop it midway (a log write of the
 * traced case is a whole block of its own).
 *
 * Debian packages qemu-user without the plugin header, so the few types
 * and calls of qemu's plugin interface (API version 1, qemu 7.x) used here
 * are declared below from its documentation.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* --- the plugin interface, as documented --- */
typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t; /* read by nothing here */
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags {
    QEMU_PLUGIN_CB_NO_REGS,
    QEMU_PLUGIN_CB_R_REGS,
    QEMU_PLUGIN_CB_RW_REGS,
};
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

extern void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id,
                                                  qemu_plugin_vcpu_tb_trans_cb_t cb);
extern void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb,
                                                 qemu_plugin_vcpu_udata_cb_t cb,
                                                 enum qemu_plugin_cb_flags flags, void* userdata);
extern void qemu_plugin_register_vcpu_insn_exec_cb(struct qemu_plugin_insn* insn,
                                                   qemu_plugin_vcpu_udata_cb_t cb,
                                                   enum qemu_plugin_cb_flags flags, void* userdata);
extern void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb,
                                           void* userdata);
extern size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
extern struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb,
                                                        size_t idx);
extern const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
extern uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);

/* The interface version this plugin is written against. */
__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* --- the count --- */
#define ENTER_SYMBOL "quillon_counted_call"
#define RETURN_SYMBOL "quillon_counted_return"

/* The counted programs run one thread: plain counters suffice. */
static bool counting;
static uint64_t instructions;
static uint64_t calls;
static char* out_path;
static char* profile_path;

/* A translated block, for the profile: its instructions' addresses and how
   often it ran while counting. Blocks are kept for the whole run (a block
   translated again is a new entry; the profile adds them up by address). */
struct block {
    struct block* next;
    uint64_t runs;
    size_t n;
    uint64_t vaddr[];
};
static struct block* blocks;

static void on_block(unsigned int vcpu_index, void* userdata) {
    (void)vcpu_index;
    if (counting) {
        instructions += (uint64_t)(uintptr_t)userdata;
    }
}

static void on_profiled_block(unsigned int vcpu_index, void* userdata) {
    (void)vcpu_index;
    if (counting) {
        struct block* b = userdata;
        instructions += b->n;
        ++b->runs;
    }
}

/* The call instruction of the counted call: what follows is counted. */
static void on_enter(unsigned int vcpu_index, void* userdata) {
    (void)vcpu_index;
    (void)userdata;
    counting = true;
    ++calls;
}

/* The counted call returned: its block is the caller's again. */
static void on_return(unsigned int vcpu_index, void* userdata) {
    (void)vcpu_index;
    (void)userdata;
    counting = false;
}

static bool is_symbol(const struct qemu_plugin_insn* insn, const char* name) {
    const char* symbol = qemu_plugin_insn_symbol(insn);
    return symbol != NULL && strcmp(symbol, name) == 0;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0) {
        return;
    }
    if (is_symbol(qemu_plugin_tb_get_insn(tb, 0), RETURN_SYMBOL)) {
        /* Only the return from the counted call starts a block here. */
        qemu_plugin_register_vcpu_tb_exec_cb(tb, on_return, QEMU_PLUGIN_CB_NO_REGS, NULL);
        return;
    }
    struct block* b = NULL;
    if (profile_path != NULL) {
        b = malloc(sizeof *b + n * sizeof b->vaddr[0]);
    }
    if (b != NULL) {
        b->runs = 0;
        b->n = n;
        for (size_t i = 0; i < n; ++i) {
            b->vaddr[i] = qemu_plugin_insn_vaddr(qemu_plugin_tb_get_insn(tb, i));
        }
        b->next = blocks;
        blocks = b;
        qemu_plugin_register_vcpu_tb_exec_cb(tb, on_profiled_block, QEMU_PLUGIN_CB_NO_REGS, b);
    } else {
        qemu_plugin_register_vcpu_tb_exec_cb(tb, on_block, QEMU_PLUGIN_CB_NO_REGS,
                                             (void*)(uintptr_t)n);
    }
    /* The call ends its block: the block's own instructions, counted (or
       not) as the block starts, come before it. */
    struct qemu_plugin_insn* last = qemu_plugin_tb_get_insn(tb, n - 1);
    if (is_symbol(last, ENTER_SYMBOL)) {
        qemu_plugin_register_vcpu_insn_exec_cb(last, on_enter, QEMU_PLUGIN_CB_NO_REGS, NULL);
    }
}

static void on_plugin_exit(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    FILE* out = out_path != NULL ? fopen(out_path, "w") : stderr;
    if (out == NULL) {
        perror(out_path);
        return;
    }
    fprintf(out, "calls %llu\ninstructions %llu\n", (unsigned long long)calls,
            (unsigned long long)instructions);
    if (out != stderr) {
        fclose(out);
    }
    if (profile_path == NULL) {
        return;
    }
    FILE* profile = fopen(profile_path, "w");
    if (profile == NULL) {
        perror(profile_path);
        return;
    }
    for (const struct block* b = blocks; b != NULL; b = b->next) {
        if (b->runs == 0) {
            continue;
        }
        for (size_t i = 0; i < b->n; ++i) {
            fprintf(profile, "%llx %llu\n", (unsigned long long)b->vaddr[i],
                    (unsigned long long)b->runs);
        }
    }
    fclose(profile);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const struct qemu_info_t* info,
                                                               int argc, char** argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0) {
            out_path = strdup(argv[i] + 4);
        } else if (strncmp(argv[i], "profile=", 8) == 0) {
            profile_path = strdup(argv[i] + 8);
        } else {
            fprintf(stderr, "insn_count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_plugin_exit, NULL);
    return 0;
}
