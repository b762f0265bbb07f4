namespace sv_common_detail { void Anchor() {} }
