; Small far routines for the emulated CPU's tests, loaded at a paragraph
; boundary. The word table at 0 holds each routine's offset.
bits 16
org 0

table:
    dw add_args        ; 0: (a, b) -> AX = a + b, RETF 4
    dw board_regs      ; 1: index/value pair, mode control, AX = register 0x20 read back
    dw window_bytes    ; 2: (offset, value) byte store and load in the window, word store
    dw dos_alloc       ; 3: (paragraphs) INT 21h 48h -> AX, DX = 0 or FFFF from the carry
    dw bios_mode       ; 4: INT 10h 0Fh -> AX
    dw invalid_op      ; 5: UD2
    dw runaway         ; 6: jmp $
    dw divide_zero     ; 7: div by 0
    dw clobber_si      ; 8: changes SI
    dw clobber_ebx_hi  ; 9: changes the upper half of EBX only
    dw wrong_retf      ; 10: RETF 2 for two words pushed
    dw unmapped        ; 11: reads above the wrap
    dw stray_write     ; 12: (seg, off) one byte written at seg:off
    dw keeps_upper     ; 13: uses EBX, ESI, EDI, EBP fully and restores them
    dw wild_jump       ; 14: jumps into the host's code
    dw window_odd_word ; 15: (offset) word store at an odd window offset
    dw clobber_fs      ; 16: loads FS
    dw halts           ; 17: HLT

add_args:
    push bp
    mov bp, sp
    mov ax, [bp+6]          ; b (pushed last)
    add ax, [bp+8]          ; a
    pop bp
    retf 4

board_regs:
    mov dx, 0x3B0
    mov al, 0x20
    out dx, al              ; index 0x20
    inc dx
    mov al, 0x05
    out dx, al              ; bank 5
    mov dx, 0x3B0
    mov ax, 0x0722          ; index 0x22, value 7 in one word
    out dx, ax
    mov al, 0x20
    out dx, al
    inc dx
    in al, dx
    xor ah, ah
    retf

window_bytes:
    push bp
    mov bp, sp
    push ds
    mov ax, 0xB000
    mov ds, ax
    mov bx, [bp+8]          ; offset
    mov al, [bp+6]          ; value
    mov [bx], al
    mov al, [bx]
    mov word [bx+2], 0x1234 ; aligned when offset is even
    xor ah, ah
    pop ds
    pop bp
    retf 4

dos_alloc:
    push bp
    mov bp, sp
    mov bx, [bp+6]
    mov ah, 0x48
    int 0x21
    sbb dx, dx
    pop bp
    retf 2

bios_mode:
    mov ah, 0x0F
    int 0x10
    retf

invalid_op:
    nop
    ud2
    retf

runaway:
    jmp runaway

divide_zero:
    xor cx, cx
    mov ax, 5
    xor dx, dx
    div cx
    retf

clobber_si:
    mov si, 0x1234
    retf

clobber_ebx_hi:
    push bx
    mov ebx, 0x12340000
    pop bx
    retf

wrong_retf:
    retf 2

unmapped:
    push es
    mov ax, 0xFFFF
    mov es, ax
    mov eax, [es:dword 0x200000]
    pop es
    retf

stray_write:
    push bp
    mov bp, sp
    push es
    mov es, [bp+8]
    mov bx, [bp+6]
    mov byte [es:bx], 0xAB
    pop es
    pop bp
    retf 4

keeps_upper:
    push ebx
    push esi
    push edi
    push ebp
    mov ebx, 0xFFFFFFFF
    mov esi, ebx
    mov edi, ebx
    mov ebp, ebx
    pop ebp
    pop edi
    pop esi
    pop ebx
    retf

wild_jump:
    push word 0x0040
    push word 0x0000
    retf

window_odd_word:
    push bp
    mov bp, sp
    push ds
    mov ax, 0xB000
    mov ds, ax
    mov bx, [bp+6]
    mov word [bx], 0xA55A
    pop ds
    pop bp
    retf 2

clobber_fs:
    push 0
    pop fs
    retf

halts:
    hlt
    retf
