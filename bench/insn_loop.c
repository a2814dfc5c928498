/* The instruction counter's own check: a loop of exactly six instructions run
 * argv[1] times, so two runs' counts differ by six per extra iteration. */
#include <stdlib.h>

int main(int argc, char** argv) {
    unsigned long n = argc > 1 ? strtoul(argv[1], NULL, 10) : 0;
    if (n == 0) return 0;
    __asm__ volatile(
        "1:\n\t"
        "add r1, r1, #1\n\t"
        "add r2, r2, #1\n\t"
        "add r3, r3, #1\n\t"
        "add r12, r12, #1\n\t"
        "subs %0, %0, #1\n\t"
        "bne 1b\n\t"
        : "+r"(n)
        :
        : "r1", "r2", "r3", "r12", "cc");
    return 0;
}
