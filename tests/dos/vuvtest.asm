; VUVTEST.COM: a small DOS host for the genuine driver image. It loads
; VUV.DRV into a DOS block the way a CAD host does (load module at the start
; of the block, segment fix-ups applied), performs the handshake with each
; kind of magic word, and calls the slots that need no board. Every answer
; is printed on one line so that a run on the simulated PC can print the
; same lines and the two can be compared. Segments are printed only as
; relations (the image's own, non-zero, equal), since each DOS places
; blocks where it likes.
;
;   nasm -f bin -o VUVTEST.COM vuvtest.asm

        cpu     8086
        org     100h

start:
        mov     [cs_value], ds
        mov     bx, 1000h               ; keep 64 KB, give the rest back to DOS
        mov     ah, 4Ah
        int     21h

        mov     dx, file_name
        mov     ax, 3D00h
        int     21h
        jnc     .opened
        mov     dx, msg_no_file
        jmp     fail
.opened:
        mov     [handle], ax
        mov     bx, ax
        mov     cx, 28
        mov     dx, header
        mov     ah, 3Fh
        int     21h
        jc      bad_image
        cmp     word [header], 'MZ'
        jne     bad_image

        ; load module bytes = file bytes - header bytes (below 64 KB here)
        mov     ax, [header + 4]        ; pages of 512
        dec     ax
        mov     cl, 9
        shl     ax, cl
        mov     bx, [header + 2]        ; bytes in the last page
        or      bx, bx
        jnz     .last
        mov     bx, 512
.last:
        add     ax, bx
        mov     bx, [header + 8]        ; header paragraphs
        mov     cl, 4
        shl     bx, cl
        sub     ax, bx
        mov     [module_bytes], ax

        add     ax, 15                  ; paragraphs for it and the extra ones
        rcr     ax, 1
        shr     ax, 1
        shr     ax, 1
        shr     ax, 1
        add     ax, [header + 10]
        mov     bx, ax
        mov     ah, 48h
        int     21h
        jnc     .allocated
        mov     dx, msg_no_memory
        jmp     fail
.allocated:
        mov     [load_seg], ax
        mov     [entry + 2], ax

        mov     dx, [header + 8]        ; seek past the header
        mov     cl, 4
        shl     dx, cl
        xor     cx, cx
        mov     bx, [handle]
        mov     ax, 4200h
        int     21h
        jc      bad_image
        push    ds
        mov     cx, [module_bytes]
        mov     ds, [load_seg]
        xor     dx, dx
        mov     ah, 3Fh
        int     21h
        pop     ds
        jc      bad_image

        ; relocation entries: offset, segment; add the load segment to each
        mov     cx, [header + 6]
        cmp     cx, max_relocs
        ja      bad_image
        mov     dx, [header + 24]
        push    cx
        xor     cx, cx
        mov     ax, 4200h
        int     21h
        pop     cx
        jc      bad_image
        push    cx
        shl     cx, 1
        shl     cx, 1
        mov     dx, relocs
        mov     ah, 3Fh
        int     21h
        pop     cx
        jc      bad_image
        mov     si, relocs
.fixup:
        jcxz    .fixed
        mov     di, [si]
        mov     ax, [si + 2]
        add     ax, [load_seg]
        mov     es, ax
        mov     ax, [load_seg]
        add     [es:di], ax
        add     si, 4
        dec     cx
        jmp     .fixup
.fixed:
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h

        mov     ax, 0A55Ah
        call    handshake
        mov     ax, 0A55Bh
        call    handshake
        mov     ax, 1234h
        call    handshake
        mov     ax, 0A55Bh
        call    handshake

        ; getters
        mov     dx, msg_color
        call    puts
        mov     word [arg_bytes], 0
        mov     bx, 7
        call    slot
        call    put_al
        call    check_regs
        mov     dx, msg_scale
        call    puts
        mov     bx, 9
        call    slot
        call    put_ax
        call    check_regs
        mov     dx, msg_extent
        call    puts
        push    ds
        mov     ax, word_a
        push    ax
        push    ds
        mov     ax, word_b
        push    ax
        mov     word [arg_bytes], 8
        mov     bx, 6
        call    slot
        mov     ax, [word_a]
        call    put_ax
        call    space
        mov     ax, [word_b]
        call    put_ax
        call    check_regs

        ; state slots, seen through the getters
        mov     dx, msg_set_color
        call    puts
        mov     ax, 9
        call    set_color
        mov     ax, 20                  ; not a colour: ignored
        call    set_color
        call    get_color
        mov     dx, msg_restore
        call    puts
        call    no_args_slot_15         ; drv_save_state
        mov     ax, 3
        call    set_color
        call    get_color
        mov     dx, msg_arrow
        call    puts
        mov     word [arg_bytes], 0
        mov     bx, 16                  ; drv_restore_state
        call    slot
        call    get_color
        mov     dx, msg_reserved
        call    puts
        mov     ax, 1
        push    ax
        inc     ax
        push    ax
        inc     ax
        push    ax
        mov     word [arg_bytes], 6
        mov     bx, 18
        call    slot
        call    check_regs

        call    largest_free
        mov     [free_before], bx

        ; drv_open with no board: status 10, the work buffer already taken
        mov     dx, msg_open
        call    puts
        mov     ax, 1
        call    session_call
        mov     word [arg_bytes], 0
        mov     bx, 3                   ; drv_free gives it back
        call    slot
        call    memory_back

        ; drv_alloc with a scale table
        mov     dx, msg_alloc
        call    puts
        mov     ax, 4
        mov     bx, 2
        call    session_call_slot
        mov     dx, msg_set_scale       ; a divisor the scale table allows
        call    puts
        mov     ax, 3
        push    ax
        mov     word [arg_bytes], 2
        mov     bx, 10
        call    slot
        mov     word [arg_bytes], 0
        mov     bx, 9
        call    slot
        call    put_ax
        call    check_regs
        mov     word [arg_bytes], 0
        mov     bx, 3
        call    slot
        call    memory_back

        mov     dx, msg_done
        call    puts
        mov     ax, 4C00h
        int     21h

bad_image:
        mov     dx, msg_bad_image
fail:
        call    puts
        mov     ax, 4C01h
        int     21h

; --- the handshake with magic AX ---------------------------------------
handshake:
        mov     [block + 6], ax
        mov     word [block + 8], 7777h
        mov     word [block + 0], 0
        mov     word [block + 2], 0
        mov     word [block + 4], 0
        push    ax
        push    ds
        mov     ax, block
        push    ax
        call    far_call_entry
        mov     [result], ax
        pop     ax
        mov     dx, msg_handshake
        call    puts
        call    put_ax
        mov     dx, msg_ax
        call    puts
        mov     ax, [result]
        call    put_ax
        mov     dx, msg_code
        call    puts
        mov     ax, [block + 0]
        call    put_ax
        mov     dx, msg_table
        call    puts
        mov     ax, [block + 2]
        call    put_ax
        mov     dx, msg_seg
        call    puts
        mov     ax, [block + 4]
        cmp     ax, [load_seg]
        mov     dx, msg_image
        je      .seg
        mov     dx, msg_other
.seg:
        call    puts
        mov     dx, msg_word8
        call    puts
        mov     ax, [block + 8]
        call    put_ax
        mov     dx, msg_block
        call    puts
        mov     ax, [load_seg]
        dec     ax
        mov     es, ax
        mov     ax, [es:3]
        call    put_ax
        mov     ax, [block + 4]         ; the table, for the slot calls
        mov     [table_seg], ax
        mov     ax, [block + 2]
        mov     [table_off], ax
        call    check_regs
        ret

; Far call to the entry point with the registers a host expects kept set
; to known values; the block's far pointer is already pushed.
far_call_entry:
        pop     word [return_to]
        mov     word [arg_bytes], 4
        call    set_regs
        call    far [entry]
        call    note_regs
        jmp     word [return_to]

; --- slot BX, arguments already pushed ---------------------------------
slot:
        pop     word [return_to]
        push    ax
        mov     es, [table_seg]
        shl     bx, 1
        add     bx, [table_off]
        mov     ax, [es:bx]
        mov     [target], ax
        mov     ax, es
        mov     [target + 2], ax
        pop     ax
        call    set_regs
        call    far [target]
        call    note_regs
        jmp     word [return_to]

; drv_open (session_call) or slot BX (session_call_slot) with max_divisor
; AX; prints ax, status, whether the buffer segment came back and
; matches drv_get_work_buffer.
session_call:
        mov     bx, 0
session_call_slot:
        mov     byte [status], 0EEh
        mov     word [word_a], 0
        push    ds
        mov     cx, word_a
        push    cx
        push    ax
        push    ds
        mov     cx, status
        push    cx
        mov     word [arg_bytes], 10
        call    slot
        mov     [result], ax
        mov     dx, msg_ax
        call    puts
        mov     ax, [result]
        call    put_ax
        mov     dx, msg_status
        call    puts
        mov     al, [status]
        call    put_al
        mov     word [arg_bytes], 0
        mov     bx, 4                   ; drv_get_work_buffer
        call    slot
        mov     [word_b], dx
        mov     [result], ax
        mov     dx, msg_buffer
        call    puts
        mov     dx, msg_no
        mov     ax, [word_b]
        or      ax, ax
        jz      .said
        cmp     ax, [word_a]
        jne     .said
        cmp     word [result], 0
        jne     .said
        mov     dx, msg_yes
.said:
        call    puts
        call    check_regs
        ret

; drv_set_color(AX)
set_color:
        pop     cx                      ; under the argument goes the return address
        push    ax
        push    cx
        mov     word [arg_bytes], 2
        mov     bx, 8
        jmp     slot

; drv_get_color, printed with the registers' verdict
get_color:
        mov     word [arg_bytes], 0
        mov     bx, 7
        call    slot
        call    put_al
        jmp     check_regs

no_args_slot_15:
        mov     word [arg_bytes], 0
        mov     bx, 15
        jmp     slot

; Largest free DOS block in BX.
largest_free:
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h
        ret

memory_back:
        mov     dx, msg_memory
        call    puts
        call    largest_free
        mov     dx, msg_returned
        cmp     bx, [free_before]
        je      .said
        mov     dx, msg_kept
.said:
        call    puts
        ret

; --- preserved registers -------------------------------------------------
; host_sp: where SP must be after the far call, with the arguments removed.
set_regs:
        push    bx
        mov     bx, sp
        add     bx, 4
        add     bx, [arg_bytes]
        mov     [host_sp], bx
        pop     bx
        mov     si, 5A01h
        mov     di, 5A02h
        mov     bp, 5A03h
        ret

; Clears regs_ok for good when a call lost a register; check_regs reports
; and starts again.
note_regs:
        cmp     si, 5A01h
        jne     .bad
        cmp     di, 5A02h
        jne     .bad
        cmp     bp, 5A03h
        jne     .bad
        push    ax
        mov     ax, ds
        cmp     ax, [cs_value]
        pop     ax
        jne     .bad
        push    ax
        mov     ax, sp
        add     ax, 4
        cmp     ax, [host_sp]           ; the slot removed exactly its arguments
        pop     ax
        je      .ok
.bad:
        mov     byte [regs_ok], 0
.ok:
        ret

check_regs:
        mov     dx, msg_kept_regs
        cmp     byte [regs_ok], 1
        je      .said
        mov     dx, msg_lost_regs
.said:
        mov     byte [regs_ok], 1
        call    puts
        ret

; --- output --------------------------------------------------------------
puts:
        push    ax
        mov     ah, 09h
        int     21h
        pop     ax
        ret

space:
        mov     dx, msg_space
        jmp     puts

put_ax:
        push    ax
        mov     al, ah
        call    put_al
        pop     ax
put_al:
        push    ax
        push    cx
        mov     cl, 4
        mov     ah, al
        shr     al, cl
        call    put_nibble
        mov     al, ah
        call    put_nibble
        pop     cx
        pop     ax
        ret

put_nibble:
        push    ax
        push    dx
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .digit
        add     al, 'A' - '9' - 1
.digit:
        mov     dl, al
        mov     ah, 02h
        int     21h
        pop     dx
        pop     ax
        ret

; --- data ------------------------------------------------------------------
max_relocs      equ     64

file_name       db      'VUV.DRV', 0
msg_no_file     db      'cannot open VUV.DRV', 13, 10, '$'
msg_no_memory   db      'no DOS block for the image', 13, 10, '$'
msg_bad_image   db      'VUV.DRV is not a driver image', 13, 10, '$'
msg_handshake   db      'handshake $'
msg_ax          db      ': ax=$'
msg_code        db      ' code=$'
msg_table       db      ' table=$'
msg_seg         db      ' seg=$'
msg_image       db      'image$'
msg_other       db      'other$'
msg_word8       db      ' word8=$'
msg_block       db      ' block=$'
msg_kept_regs   db      ' regs=kept', 13, 10, '$'
msg_lost_regs   db      ' regs=LOST', 13, 10, '$'
msg_color       db      'drv_get_color: al=$'
msg_scale       db      'drv_get_scale: ax=$'
msg_extent      db      'drv_get_extent: $'
msg_set_color   db      'drv_set_color(9), drv_set_color(20): al=$'
msg_restore     db      'drv_save_state, drv_set_color(3): al=$'
msg_arrow       db      'drv_restore_state: al=$'
msg_reserved    db      'drv_reserved_18(1, 2, 3):$'
msg_set_scale   db      'drv_set_scale(3): ax=$'
msg_open        db      'drv_open(1)$'
msg_alloc       db      'drv_alloc(4)$'
msg_status      db      ' status=$'
msg_buffer      db      ' buffer=$'
msg_yes         db      'yes$'
msg_no          db      'no$'
msg_memory      db      'drv_free: memory $'
msg_returned    db      'returned', 13, 10, '$'
msg_kept        db      'KEPT', 13, 10, '$'
msg_space       db      ' $'
msg_done        db      'done', 13, 10, '$'

cs_value        dw      0
handle          dw      0
module_bytes    dw      0
load_seg        dw      0
entry           dw      0, 0
target          dw      0, 0
table_seg       dw      0
table_off       dw      0
return_to       dw      0
host_sp         dw      0
result          dw      0
word_a          dw      0
word_b          dw      0
free_before     dw      0
status          db      0
arg_bytes       dw      0
regs_ok         db      1
block           times 10 db 0
header          times 28 db 0
relocs          times max_relocs * 4 db 0
