/* The genuine driver image: one code segment from image offset 0 and one
   data segment on the next paragraph after the code, each addressed from
   its own segment base (the 16-bit code reaches code through CS and data,
   constants and stack through DS = SS = ES).

   vuv_stack_bytes comes from the build (--defsym). */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(vuv_image_start)

SECTIONS
{
    .code 0 : AT(0)
    {
        KEEP(*(.vuv.head))
        . = ALIGN(2);
        vuv_table = .;
        KEEP(*(.vuv.table))
        KEEP(*(.vuv.entry))
        *(.text .text.*)
        vuv_code_end = .;
    }
    vuv_data_paragraph = (vuv_code_end + 15) >> 4;

    .data 0 : AT(vuv_data_paragraph << 4)
    {
        KEEP(*(.vuv.data_head))
        vuv_constants_start = .;
        *(.rodata .rodata.*)
        vuv_constants_end = .;
        /* The variables start at least 4 KB past the code's last byte, so no
           4 KB page holds both code and data that the driver writes, wherever
           DOS loads the image: a processor or emulator that watches code
           pages for self-modification has no cause to slow its stores. */
        . = MAX(., 0x1000 - ((vuv_data_paragraph << 4) - vuv_code_end));
        *(.data .data.*)
        vuv_bss_start = .;
        /* Zeros in the file: a fresh load needs no code to clear them. */
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        vuv_bss_end = .;
    }
    vuv_module_bytes = (vuv_data_paragraph << 4) + SIZEOF(.data);

    .stack (NOLOAD) :
    {
        vuv_stack_base = .;
        . += vuv_stack_bytes;
        vuv_stack_top = .;
        vuv_data_end = .;
    }

    .init_array : { *(.init_array .init_array.* .ctors .ctors.* .preinit_array) }

    /DISCARD/ : { *(.note .note.*) *(.comment) *(.eh_frame .eh_frame_hdr) *(.fini_array .dtors) }
}

ASSERT(vuv_table == vuv_expected_table_offset, "the dispatch table is not where the layout puts it")
ASSERT(SIZEOF(.init_array) == 0, "static constructors: nothing may run before the host's first call")
ASSERT(vuv_code_end <= 0x10000, "the code segment exceeds 64 KB")
ASSERT(vuv_data_end <= 0x10000, "the data segment exceeds 64 KB")
ASSERT(vuv_stack_bytes >= 1024, "the private stack needs at least 1 KB")
