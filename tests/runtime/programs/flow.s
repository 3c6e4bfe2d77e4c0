| Main-CPU program that exercises every kind of translated instruction and every way routines are
| formed. Global labels are the routine entries; the counters at 0x100000 record what ran.
        .text
        .org    0
        .long   0x10F000
        .long   start
        .org    0x14
        .long   on_zero_divide
        .org    0x20
        .long   on_privilege
        .org    0x68
        .long   on_level2
        .org    0x70
        .long   on_level4
        .org    0x7C
        .long   on_level7
        .org    0x80
        .long   on_trap0
        .long   on_trap1
        .long   on_trap2

        .org    0x400
        .globl  start
start:
        move.w  #0x2000,sr
        lea     0x100000,a5
        move.l  #0x10E000,a0
        move.l  a0,usp
main_loop:
        addq.l  #1,(a5)
        bsr.w   arith
        bsr.s   .Lbranches
        jsr     tables
        bsr.w   shared_a
        bsr.w   shared_b
        bsr.w   dyn_calls
        bsr.w   exceptions
        bsr.w   recursion
        bsr.w   rewrite_return
        bsr.w   user_mode
        bsr.w   inline_user
        bsr.w   call_ret_entry
        bsr.w   dbcc_nested
        move.l  (a5),d0
        and.l   #15,d0
        bne.s   1f
        stop    #0x2000
1:      move.l  (a5),d0
        and.l   #31,d0
        bne.s   2f
        reset
2:      bra.w   main_loop

        .globl  arith
arith:
        move.l  4(a5),d0
        add.l   #0x1234,d0
        mulu.w  #3,d0
        move.l  d0,4(a5)
        moveq   #7,d1
        divu.w  d1,d0
        move.l  d0,8(a5)
        rts

        .globl  branches
branches:
.Lbranches:
        move.l  (a5),d0
        btst    #0,d0
        beq.s   1f
        addq.l  #1,12(a5)
1:      moveq   #9,d1
2:      add.l   d1,16(a5)
        dbf     d1,2b
        btst    #1,d0
        bne.w   nested_target
        subq.l  #1,16(a5)
        bra.w   3f
3:      btst    #2,d0
        beq.s   4f
        rts
4:      addq.l  #2,12(a5)
        .globl  nested_fall
nested_fall:
        addq.l  #1,20(a5)
        rts
        .globl  nested_target
nested_target:
        addq.l  #3,20(a5)
        rts

        .globl  tables
tables:
        move.l  (a5),d0
        and.w   #3,d0
        add.w   d0,d0
        lea     table,a0
        jmp     0(a0,d0.w)
        .globl  table, table_1, table_2, table_3
table:  bra.s   t0
table_1: bra.s  t1
table_2: bra.s  t2
table_3: bra.s  t3
t0:     addq.l  #1,24(a5)
        rts
t1:     addq.l  #2,24(a5)
        bra.s   tcommon
t2:     addq.l  #3,24(a5)
        bra.s   tcommon
t3:     addq.l  #4,24(a5)
tcommon:
        subq.l  #1,24(a5)
        rts

        .globl  shared_a, shared_b
shared_a:
        moveq   #1,d3
        bra.s   shared_tail
shared_b:
        moveq   #2,d3
shared_tail:
        add.l   d3,28(a5)
        rts

        .globl  midder
midder:
        moveq   #5,d4
mid_point:
        add.l   d4,36(a5)
        rts

ram_code:
        addq.l  #1,32(a5)
        rts

        .globl  dyn_calls
dyn_calls:
        lea     nested_fall,a1
        jsr     (a1)
        lea     mid_point,a1
        jsr     (a1)
        lea     ram_code,a0
        lea     0x100800,a1
        move.l  (a0)+,(a1)+
        move.w  (a0)+,(a1)+
        lea     0x100800,a1
        jsr     (a1)
        moveq   #4,d0
        lea     midder,a1
        jsr     -4(a1,d0.w)
        lea     ret_entry,a1
        jmp     (a1)

        .globl  exceptions
exceptions:
        moveq   #0,d1
        move.l  #100,d0
        divu.w  d1,d0
        trap    #0
        move.l  usp,a2
        move.l  a2,40(a5)
        pea     rte_target
        move.w  sr,-(a7)
        rte
        .globl  rte_target
rte_target:
        addq.l  #1,44(a5)
        rts

        .globl  recursion
recursion:
        move.l  #250,d5
        bsr.w   recurse
        move.l  #300,d5
        bsr.w   recurse
        rts
        .globl  recurse
recurse:
        subq.l  #1,d5
        beq.s   1f
        bsr.w   recurse
1:      addq.l  #1,56(a5)
        rts

        .globl  rewrite_return
rewrite_return:
        bsr.w   bumper
        addq.l  #1,60(a5)
        addq.l  #2,60(a5)
        rts
        .globl  bumper
bumper:
        addq.l  #4,(a7)
        rts

        .globl  user_mode
user_mode:
        move.l  (a7)+,a3
        move.l  #0x10E000,a0
        move.l  a0,usp
        andi.w  #0xDFFF,sr
        trap    #1
        addq.l  #1,64(a5)
        move.l  usp,a4
        trap    #2
        jmp     (a3)

        .globl  inline_user
inline_user:
        bsr.s   .Llone_rts
        addq.l  #1,72(a5)
        bra.s   .Linl_entry
        .globl  lone_rts
lone_rts:
.Llone_rts:
        rts
        .globl  inl_entry
inl_entry:
.Linl_entry:
        addq.l  #1,76(a5)
        rts

        .globl  call_ret_entry
call_ret_entry:
        bsr.w   arith
        .globl  ret_entry
ret_entry:
        addq.l  #1,80(a5)
        rts

        .globl  dbcc_nested
dbcc_nested:
        move.l  (a5),d1
        and.l   #1,d1
        dbf     d1,db_entry
        addq.l  #1,88(a5)
        rts
        .globl  db_entry
db_entry:
        addq.l  #2,88(a5)
        rts

        .globl  on_level2, on_level4, on_level7, on_zero_divide, on_trap0, on_trap1, on_trap2
        .globl  on_privilege
on_level2:
        addq.l  #1,92(a5)
        rte
on_level4:
        movem.l d0-d1,-(a7)
        addq.l  #1,96(a5)
        movem.l (a7)+,d0-d1
        rte
on_level7:
        addq.l  #1,100(a5)
        rte
on_zero_divide:
        addq.l  #1,48(a5)
        rte
on_trap0:
        addq.l  #1,52(a5)
        rte
on_trap1:
        addq.l  #1,68(a5)
        rte
on_trap2:
        ori.w   #0x2000,(a7)
        rte
on_privilege:
        addq.l  #1,104(a5)
        addq.l  #2,2(a7)
        rte
