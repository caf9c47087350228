@ quillon_counted_call(event, call): calls call(event). The instruction
@ counter (qemu/insn_count.c) counts from just after the call instruction
@ at the end of quillon_counted_call to quillon_counted_return, where the
@ call comes back: everything the called function runs, and nothing of the
@ caller. ARM state, so that the symbols' addresses are their first
@ instructions'.
    .syntax unified
    .arm
    .text
    .align 2
    .global quillon_counted_call
    .type quillon_counted_call, %function
quillon_counted_call:
    push {r4, lr}
    blx r1
    .size quillon_counted_call, . - quillon_counted_call

    .global quillon_counted_return
    .type quillon_counted_return, %function
quillon_counted_return:
    pop {r4, pc}
    .size quillon_counted_return, . - quillon_counted_return

    .section .note.GNU-stack, "", %progbits
